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

        /// <summary>The identity of a folder as the plug-in shows it: the same for every spelling
        /// of the folder ('/' or '\', ASCII letter case, '.' and '..' steps, backslashes at the
        /// end), never 0. FNV-1a over the UTF-16 units of the normalised path, low byte first.</summary>
        public static ulong FolderIdentity(string path)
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
            {
                hash = (hash ^ (ulong)(unit & 0xFF)) * 0x100000001b3UL;
                hash = (hash ^ (ulong)(unit >> 8)) * 0x100000001b3UL;
            }
            return hash == 0 ? 1UL : hash;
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
