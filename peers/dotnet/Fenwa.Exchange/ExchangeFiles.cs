// Safe reads and writes that replace a file in one step.
using System;
using System.ComponentModel;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;

namespace Fenwa
{
    /// <summary>The exchange folder does not exist (or is no folder). A missing file is no
    /// error: it reads as null.</summary>
    public class ExchangeFolderNotFoundException : DirectoryNotFoundException
    {
        /// <summary>"exchange folder not found: FOLDER".</summary>
        public ExchangeFolderNotFoundException(string folder) : base("exchange folder not found: " + folder)
        {
            Folder = folder;
        }

        /// <summary>The folder, as it was given.</summary>
        public string Folder { get; }
    }

    /// <summary>Reading an exchange file safely and replacing one in one step.</summary>
    public static class ExchangeFiles
    {
        // Windows refuses to replace or remove a file that another process has
        // open without delete sharing, as the plug-in has for a moment while it
        // reads or writes one; such a step is tried again for this long.
        static readonly TimeSpan BusyTimeout = TimeSpan.FromSeconds(2);
        const int RetryPauseMs = 10;
        const int ReadAttempts = 10;

        internal static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        static bool SameState(FileInfo a, FileInfo b)
        {
            return a.Exists && b.Exists && a.Length == b.Length && a.LastWriteTimeUtc == b.LastWriteTimeUtc;
        }

        // The plug-in writes whole units and never ends a text inside a pair.
        static bool LooksCutShort(byte[] data)
        {
            if (data.Length % 2 != 0) return true;
            return data.Length >= 2 && (data[data.Length - 1] & 0xFC) == 0xD8;
        }

        /// <summary>The file's bytes, or null when it does not exist. A read that overlapped
        /// a write (the file changed meanwhile, or the bytes end in half a unit or half a
        /// pair) is tried again a few times. Throws ExchangeFolderNotFoundException when its
        /// folder does not exist, and IOException ("cannot read PATH: REASON") when the file
        /// cannot be read.</summary>
        public static byte[] ReadBytes(string path)
        {
            if (path == null) throw new ArgumentNullException(nameof(path));
            byte[] data = null;
            Exception failure = null;
            for (int attempt = 0; attempt < ReadAttempts; attempt++)
            {
                var before = new FileInfo(path);
                if (!before.Exists)
                {
                    if (Directory.Exists(path)) throw CannotRead(path, "it is a folder", null);
                    RequireFolder(FolderOf(path));
                    return null;
                }
                try
                {
                    using (var stream = new FileStream(path, FileMode.Open, FileAccess.Read,
                                                       FileShare.ReadWrite | FileShare.Delete))
                    using (var copy = new MemoryStream())
                    {
                        stream.CopyTo(copy);
                        data = copy.ToArray();
                    }
                }
                catch (FileNotFoundException) { RequireFolder(FolderOf(path)); return null; }
                catch (DirectoryNotFoundException) { RequireFolder(FolderOf(path)); return null; }
                catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
                {
                    failure = e;                      // Windows: being replaced right now
                    Thread.Sleep(RetryPauseMs);
                    continue;
                }
                var after = new FileInfo(path);
                if (SameState(before, after) && after.Length == data.Length && !LooksCutShort(data)) return data;
                Thread.Sleep(RetryPauseMs);
            }
            if (data == null) throw CannotRead(path, Reason(path, failure), failure);
            return data;
        }

        /// <summary>How long a file must stay the same to count as finished: the plug-in writes
        /// its files in place (it empties a file on opening and fills it before closing, and
        /// creates Properties.fenwa before it asks the viewer for the properties), so a read can
        /// catch one empty or cut short with nothing in the bytes to tell.</summary>
        public static readonly TimeSpan Settle = TimeSpan.FromMilliseconds(100);

        /// <summary>How long a settled read waits for a file that keeps changing.</summary>
        public static readonly TimeSpan SettleTimeout = TimeSpan.FromSeconds(5);

        // One read and the file's state after it: what two reads compare.
        sealed class Reading
        {
            public byte[] Data;
            public bool Exists;
            public long Length;
            public DateTime Written;

            public static Reading Of(string path)
            {
                var reading = new Reading { Data = ReadBytes(path) };
                var state = new FileInfo(path);
                if (state.Exists)
                {
                    reading.Exists = true;
                    reading.Length = state.Length;
                    reading.Written = state.LastWriteTimeUtc;
                }
                return reading;
            }

            public bool SameAs(Reading other)
            {
                if (Exists != other.Exists || Length != other.Length || Written != other.Written) return false;
                if (Data == null || other.Data == null) return Data == null && other.Data == null;
                return Data.Length == other.Data.Length && Data.SequenceEqual(other.Data);
            }
        }

        // The file once two reads with `pause` between them agree (null: no file); false when
        // it was still changing after `timeout`.
        internal static bool TryReadSettled(string path, TimeSpan timeout, Action pause, out byte[] data)
        {
            var clock = System.Diagnostics.Stopwatch.StartNew();
            Reading last = Reading.Of(path);
            for (;;)
            {
                pause();
                Reading next = Reading.Of(path);
                if (next.SameAs(last))
                {
                    data = next.Data;
                    return true;
                }
                if (clock.Elapsed >= timeout)
                {
                    data = null;
                    return false;
                }
                last = next;
            }
        }

        internal static bool TryReadSettled(string path, TimeSpan settle, out byte[] data)
        {
            if (settle <= TimeSpan.Zero)
            {
                data = ReadBytes(path);
                return true;
            }
            return TryReadSettled(path, SettleTimeout, () => Thread.Sleep(settle), out data);
        }

        /// <summary>The file's bytes once the writer has finished them: two reads `settle` apart
        /// (default Settle) found the same bytes, and its size and time did not change in
        /// between; null when it does not exist. Throws like ReadBytes, and an IOException
        /// ("cannot read PATH: it kept changing for 5 s") when the file kept changing for
        /// SettleTimeout.</summary>
        public static byte[] ReadSettled(string path, TimeSpan? settle = null)
        {
            if (path == null) throw new ArgumentNullException(nameof(path));
            byte[] data;
            if (!TryReadSettled(path, settle ?? Settle, out data))
                throw CannotRead(path, "it kept changing for " + SettleTimeout.TotalSeconds + " s", null);
            return data;
        }

        internal static string FolderOf(string path)
        {
            string folder = Path.GetDirectoryName(path);
            return string.IsNullOrEmpty(folder) ? "." : folder;
        }

        internal static void RequireFolder(string folder)
        {
            if (!Directory.Exists(folder)) throw new ExchangeFolderNotFoundException(folder);
        }

        // Why `path` could not be used, in words.
        static string Reason(string path, Exception failure)
        {
            if (Directory.Exists(path)) return "it is a folder";
            return failure == null ? "failed" : failure.Message;
        }

        internal static IOException CannotRead(string path, string reason, Exception inner)
        {
            return new IOException("cannot read " + path + ": " + reason, inner);
        }

        static IOException CannotWrite(string path, string reason, Exception inner)
        {
            return new IOException("cannot write " + path + ": " + reason, inner);
        }

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern bool MoveFileExW(string existing, string replacement, uint flags);
        const uint MOVEFILE_REPLACE_EXISTING = 1;

        static void RenameOver(string source, string target)
        {
            if (OnWindows)
            {
                if (!MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING))
                    throw new IOException(new Win32Exception(Marshal.GetLastWin32Error()).Message);
            }
            else if (File.Exists(target))
            {
                File.Replace(source, target, null);
            }
            else
            {
                File.Move(source, target);
            }
        }

        // Elsewhere a failed step is final: nothing there holds a file busy.
        internal static void RetryWhileBusy(Action step)
        {
            DateTime deadline = DateTime.UtcNow + (OnWindows ? BusyTimeout : TimeSpan.Zero);
            for (;;)
            {
                try
                {
                    step();
                    return;
                }
                catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
                {
                    if (DateTime.UtcNow >= deadline) throw;
                    Thread.Sleep(RetryPauseMs);
                }
            }
        }

        /// <summary>Writes the whole file in one step: a temporary file in the same folder,
        /// renamed over the target. A reader sees the old bytes or the new ones, never a
        /// part. Throws ExchangeFolderNotFoundException when its folder does not exist, and
        /// IOException ("cannot write PATH: REASON", naming the file, not the temporary one)
        /// when it cannot be written; no temporary file is left then.</summary>
        public static void ReplaceFile(string path, byte[] data)
        {
            if (path == null) throw new ArgumentNullException(nameof(path));
            if (data == null) throw new ArgumentNullException(nameof(data));
            string temporary = path + "." + Guid.NewGuid().ToString("N") + ".tmp";
            try
            {
                try
                {
                    File.WriteAllBytes(temporary, data);
                }
                catch (DirectoryNotFoundException)
                {
                    RequireFolder(FolderOf(path));
                    throw;
                }
                RetryWhileBusy(() => RenameOver(temporary, path));
            }
            catch (Exception e)
            {
                try { File.Delete(temporary); } catch (Exception) { }
                if (e is ExchangeFolderNotFoundException || !(e is IOException || e is UnauthorizedAccessException))
                    throw;
                throw CannotWrite(path, Reason(path, e), e);
            }
        }
    }
}
