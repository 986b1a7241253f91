// The plug-in's answer to a request, told by the two files it writes
// (Properties.fenwa, and GUID.fenwa when the viewer reports the selection
// back) changing after the request, by content or by time. Nothing is
// removed to make room for it.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;

namespace Fenwa
{
    // One file at one moment. Its time alone cannot tell a new write (FAT keeps
    // 2 s, other systems a few milliseconds, and the plug-in may write the same
    // bytes again), so Properties.fenwa's content counts too. GUID.fenwa, which
    // may hold a million GUIDs, is told by its size and time only: a list the
    // plug-in writes is followed by Properties.fenwa anyway.
    sealed class Stamp : IEquatable<Stamp>
    {
        static readonly Stamp Missing = new Stamp(false, 0, 0, new byte[0]);
        static readonly Stamp Unreadable = new Stamp(true, -1, -1, new byte[0]);

        readonly bool exists;
        readonly long size, written;
        readonly byte[] content;

        Stamp(bool exists, long size, long written, byte[] content)
        {
            this.exists = exists;
            this.size = size;
            this.written = written;
            this.content = content;
        }

        public static Stamp Of(string path)
        {
            byte[] data = ExchangeFiles.ReadBytes(path);
            if (data == null) return Missing;
            var file = new FileInfo(path);
            return new Stamp(true, data.Length, file.Exists ? file.LastWriteTimeUtc.Ticks : 0, data);
        }

        public static Stamp WithoutContent(string path)
        {
            var file = new FileInfo(path);
            if (file.Exists) return new Stamp(true, file.Length, file.LastWriteTimeUtc.Ticks, new byte[0]);
            if (Directory.Exists(path)) throw ExchangeFiles.CannotRead(path, "it is a folder", null);
            ExchangeFiles.RequireFolder(ExchangeFiles.FolderOf(path));
            return Missing;
        }

        // A file that cannot be read is no reason not to write a request.
        public static Stamp UnlessUnreadable(Func<string, Stamp> stamp, string path)
        {
            try
            {
                return stamp(path);
            }
            catch (IOException e) when (!(e is ExchangeFolderNotFoundException))
            {
                return Unreadable;
            }
        }

        public bool Equals(Stamp other)
        {
            return other != null && exists == other.exists && size == other.size && written == other.written &&
                   content.SequenceEqual(other.content);
        }

        public override bool Equals(object other)
        {
            return Equals(other as Stamp);
        }

        public override int GetHashCode()
        {
            return written.GetHashCode() ^ content.Length;
        }
    }

    // The two files the plug-in writes in answer.
    sealed class Snapshot : IEquatable<Snapshot>
    {
        readonly Stamp properties, selection;

        public Snapshot(Stamp properties, Stamp selection)
        {
            this.properties = properties;
            this.selection = selection;
        }

        public static Snapshot Of(string folder)
        {
            return new Snapshot(Stamp.Of(Path.Combine(folder, Exchange.PropertiesFile)),
                                Stamp.WithoutContent(Path.Combine(folder, Exchange.SelectionFile)));
        }

        public bool Equals(Snapshot other)
        {
            return other != null && properties.Equals(other.properties) && selection.Equals(other.selection);
        }

        public override bool Equals(object other)
        {
            return Equals(other as Snapshot);
        }

        public override int GetHashCode()
        {
            return properties.GetHashCode() ^ selection.GetHashCode();
        }
    }

    public static partial class Exchange
    {
        // The last request of this process for each folder, for WaitForAnswer.
        static readonly Dictionary<string, Snapshot> LastRequests =
            new Dictionary<string, Snapshot>(ExchangeFiles.OnWindows ? StringComparer.OrdinalIgnoreCase : StringComparer.Ordinal);

        static string RequestKey(string folder)
        {
            string full = Path.GetFullPath(folder);
            string trimmed = full.TrimEnd(Path.DirectorySeparatorChar, Path.AltDirectorySeparatorChar);
            return trimmed.Length == 0 || trimmed.EndsWith(":", StringComparison.Ordinal) ? full : trimmed;
        }

        static void RememberRequest(string folder, Snapshot before)
        {
            lock (LastRequests) LastRequests[RequestKey(folder)] = before;
        }

        /// <summary>Waits until the plug-in has answered the last WriteSelection or WriteModel
        /// of this process to this folder (without one: whatever the plug-in writes from now
        /// on): it has written Properties.fenwa or GUID.fenwa since, and neither has then
        /// changed for 100 ms (the plug-in creates Properties.fenwa first and fills it a moment
        /// later). False when the timeout passed without it, as for a request that the plug-in
        /// ignores. Throws ExchangeFolderNotFoundException, or an IOException when a file cannot
        /// be read.</summary>
        public static bool WaitForAnswer(string folder, TimeSpan timeout)
        {
            return WaitForAnswer(folder, timeout, TimeSpan.FromMilliseconds(100));
        }

        /// <summary>WaitForAnswer with how long the two files must stay unchanged to count as written.</summary>
        public static bool WaitForAnswer(string folder, TimeSpan timeout, TimeSpan settle)
        {
            RequireFolderArgument(folder);
            Snapshot before;
            lock (LastRequests) LastRequests.TryGetValue(RequestKey(folder), out before);
            if (before == null) before = Snapshot.Of(folder);
            var clock = Stopwatch.StartNew();
            Snapshot seen = null;
            TimeSpan since = TimeSpan.Zero;
            for (;;)
            {
                TimeSpan now = clock.Elapsed;
                Snapshot current = Snapshot.Of(folder);
                if (!current.Equals(before))
                {
                    if (current.Equals(seen))
                    {
                        if (now - since >= settle) return true;
                    }
                    else
                    {
                        seen = current;
                        since = now;
                    }
                }
                if (now >= timeout) return false;
                Thread.Sleep(20);
            }
        }
    }
}
