// Message 1025 (WM_USER + 1) to the plug-in's polling window, the top-level
// window of class Tfrm_fenwa, makes it read the exchange files at once.
using System;
using System.Runtime.InteropServices;

namespace Fenwa
{
    /// <summary>Message 1025 to the plug-in's window: read the exchange files now.</summary>
    public static class ReadNow
    {
        /// <summary>The class of the plug-in's hidden top-level window.</summary>
        public const string WindowClass = "Tfrm_fenwa";
        /// <summary>WM_USER + 1.</summary>
        public const uint Message = 0x0400 + 1;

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
        static extern IntPtr FindWindowW(string className, string windowName);

        [DllImport("user32.dll")]
        static extern bool PostMessageW(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);

        /// <summary>Posts message 1025 to the plug-in's window.</summary>
        public static Result Post()
        {
            if (!ExchangeFiles.OnWindows) return Result.NotWindows;
            IntPtr window = FindWindowW(WindowClass, null);
            if (window == IntPtr.Zero) return Result.NoWindow;
            return PostMessageW(window, Message, IntPtr.Zero, IntPtr.Zero) ? Result.Posted : Result.Refused;
        }
    }
}
