// Message 1025 (WM_USER + 1) to the plug-in's polling window, the top-level
// window of class Tfrm_fenwa, makes it read the exchange files at once.
//
// Every viewer of a user may run the plug-in on the same folder. The viewer
// switched on last holds the exchange of its folder, and the others, switched
// off, take nothing from it; each plug-in window shows the identity of the
// folder it holds as its window property "Fenwa.exchange.folder".
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Fenwa
{
    /// <summary>Message 1025 to the plug-in's window: read the exchange files now.</summary>
    public static class ReadNow
    {
        /// <summary>The class of the plug-in's hidden top-level window.</summary>
        public const string WindowClass = "Tfrm_fenwa";
        /// <summary>WM_USER + 1.</summary>
        public const uint Message = 0x0400 + 1;
        /// <summary>The window property holding the identity of the folder whose exchange the viewer holds.</summary>
        public const string FolderProperty = "Fenwa.exchange.folder";

        /// <summary>What became of the message.</summary>
        public enum Result
        {
            /// <summary>Posted to the window.</summary>
            Posted,
            /// <summary>No window of class Tfrm_fenwa: no viewer with the plug-in is running.</summary>
            NoWindow,
            /// <summary>The window is there but refused it (a viewer running with higher rights, say).</summary>
            Refused,
            /// <summary>Not on Windows: there is no window to post to.</summary>
            NotWindows,
        }

        [DllImport("user32.dll", CharSet = CharSet.Unicode)]
        static extern IntPtr FindWindowExW(IntPtr parent, IntPtr after, string className, string windowName);

        [DllImport("user32.dll", CharSet = CharSet.Unicode)]
        static extern IntPtr GetPropW(IntPtr window, string name);

        [DllImport("user32.dll")]
        static extern bool PostMessageW(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr CreateFileW(string name, uint access, uint share, IntPtr security, uint creation, uint flags, IntPtr template);

        // BY_HANDLE_FILE_INFORMATION: thirteen DWORDs, each FILETIME two of them.
        [StructLayout(LayoutKind.Sequential)]
        struct FileInformation
        {
            public uint Attributes;
            public uint CreatedLow, CreatedHigh, AccessedLow, AccessedHigh, WrittenLow, WrittenHigh;
            public uint VolumeSerial, SizeHigh, SizeLow, Links, IndexHigh, IndexLow;
        }

        [DllImport("kernel32.dll", SetLastError = true)]
        static extern bool GetFileInformationByHandle(IntPtr file, out FileInformation information);

        [DllImport("kernel32.dll")]
        static extern bool CloseHandle(IntPtr handle);

        static ulong Fnv1a(ulong hash, ulong value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3UL;
            return hash;
        }

        /// <summary>The identity of a folder as the file system knows it: FNV-1a over its volume's
        /// serial number (4 bytes) and its file index (8 bytes), low bytes first, as
        /// GetFileInformationByHandle reports them.</summary>
        public static ulong FileSystemIdentity(uint volumeSerial, ulong fileIndex)
        {
            ulong hash = Fnv1a(Fnv1a(0xcbf29ce484222325UL, volumeSerial, 4), fileIndex, 8);
            return hash == 0 ? 1UL : hash;
        }

        /// <summary>The identity of a folder that cannot be opened, from its path alone: the same for
        /// every spelling that differs in '/' or '\', ASCII letter case, '.' and '..' steps or
        /// backslashes at the end. FNV-1a over the UTF-16 units of the normalised path, low byte first.</summary>
        public static ulong PathIdentity(string path)
        {
            var text = new StringBuilder(path.Length);
            foreach (char c in path)
                text.Append(c == '/' ? '\\' : c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c);
            string all = text.ToString(), root = "", rest = all;
            if (all.StartsWith("\\\\", StringComparison.Ordinal))
            {
                int serverEnd = all.IndexOf('\\', 2);
                int shareEnd = serverEnd < 0 ? -1 : all.IndexOf('\\', serverEnd + 1);
                int cut = shareEnd < 0 ? all.Length : shareEnd;
                root = all.Substring(0, cut);
                rest = all.Substring(cut);
            }
            var steps = new List<string>();
            foreach (string step in rest.Split('\\'))
            {
                if (step == "..")
                {
                    if (steps.Count > 1 || (steps.Count == 1 && root.Length > 0)) steps.RemoveAt(steps.Count - 1);   // never the drive nor the share
                }
                else if (step.Length > 0 && step != ".")
                {
                    steps.Add(step);
                }
            }
            string normalised = root + (root.Length > 0 && steps.Count > 0 ? "\\" : "") + string.Join("\\", steps);
            ulong hash = 0xcbf29ce484222325UL;
            foreach (char unit in normalised)
                hash = Fnv1a(hash, unit, 2);
            return hash == 0 ? 1UL : hash;
        }

        /// <summary>The identity of a folder as the plug-in shows it: the same however the folder is
        /// spelled, through a link, a junction, a mapped drive, a short name or a \\?\ path: the file
        /// system's identity of the folder; where it cannot be opened (or off Windows), its path's.
        /// Never 0.</summary>
        public static ulong FolderIdentity(string path)
        {
            if (ExchangeFiles.OnWindows && !string.IsNullOrEmpty(path))
            {
                const uint ReadAttributes = 0x80, ShareAll = 0x7, OpenExisting = 3, BackupSemantics = 0x02000000;
                IntPtr folder = CreateFileW(path, ReadAttributes, ShareAll, IntPtr.Zero, OpenExisting, BackupSemantics, IntPtr.Zero);
                if (folder != new IntPtr(-1))
                {
                    try
                    {
                        if (GetFileInformationByHandle(folder, out FileInformation information) && (information.Attributes & 0x10) != 0)
                            return FileSystemIdentity(information.VolumeSerial, (ulong)information.IndexHigh << 32 | information.IndexLow);
                    }
                    finally
                    {
                        CloseHandle(folder);
                    }
                }
            }
            return PathIdentity(path);
        }

        /// <summary>Of the plug-in windows found, each with the folder identity its exchange holds
        /// (0 while off): the index of the one to poke for `folder`: the one that holds it; else,
        /// for no folder (0), one that holds any; else the first. -1 when there is none.</summary>
        public static int WindowToPoke(IList<ulong> held, ulong folder)
        {
            if (held.Count == 0) return -1;
            for (int i = 0; i < held.Count; ++i)
                if (held[i] != 0 && (folder == 0 || held[i] == folder)) return i;
            return 0;
        }

        /// <summary>Posts message 1025 to the viewer that holds the exchange of `folder` (any
        /// viewer when none does; with no folder, one whose exchange is on).</summary>
        public static Result Post(string folder = null)
        {
            if (!ExchangeFiles.OnWindows) return Result.NotWindows;
            var windows = new List<IntPtr>();
            var held = new List<ulong>();
            for (IntPtr found = IntPtr.Zero; (found = FindWindowExW(IntPtr.Zero, found, WindowClass, null)) != IntPtr.Zero;)
            {
                windows.Add(found);
                held.Add((ulong)GetPropW(found, FolderProperty).ToInt64());
            }
            int chosen = WindowToPoke(held, folder == null ? 0 : FolderIdentity(Path.GetFullPath(folder)));
            if (chosen < 0) return Result.NoWindow;
            return PostMessageW(windows[chosen], Message, IntPtr.Zero, IntPtr.Zero) ? Result.Posted : Result.Refused;
        }
    }
}
