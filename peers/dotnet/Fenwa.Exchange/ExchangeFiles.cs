// Safe reads and writes that replace a file in one step.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;

namespace Fenwa
{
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
        /// pair) is tried again a few times.</summary>
        public static byte[] ReadBytes(string path)
        {
            byte[] data = null;
            for (int attempt = 0; attempt < ReadAttempts; attempt++)
            {
                var before = new FileInfo(path);
                if (!before.Exists) return null;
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
                catch (FileNotFoundException) { return null; }
                catch (DirectoryNotFoundException) { return null; }
                catch (IOException) { Thread.Sleep(RetryPauseMs); continue; }   // being replaced right now
                var after = new FileInfo(path);
                if (SameState(before, after) && after.Length == data.Length && !LooksCutShort(data)) return data;
                Thread.Sleep(RetryPauseMs);
            }
            if (data == null) throw new IOException("cannot read " + path);
            return data;
        }

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern bool MoveFileExW(string existing, string replacement, uint flags);
        const uint MOVEFILE_REPLACE_EXISTING = 1;

        static void RenameOver(string source, string target)
        {
            if (OnWindows)
            {
                if (!MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING))
                    throw new IOException("cannot replace " + target + " (error " + Marshal.GetLastWin32Error() + ")");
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
        /// part. Throws IOException when it cannot.</summary>
        public static void ReplaceFile(string path, byte[] data)
        {
            string temporary = path + "." + Guid.NewGuid().ToString("N") + ".tmp";
            try
            {
                File.WriteAllBytes(temporary, data);
                RetryWhileBusy(() => RenameOver(temporary, path));
            }
            catch
            {
                try { File.Delete(temporary); } catch (Exception) { }
                throw;
            }
        }
    }
}
