// The external application's side of the Fenwa exchange folder, shared with
// the fenwa plug-in in BIM Vision: File.fenwa (the model path, both ways),
// GUID.fenwa (the selected objects' IFC GUIDs, both ways) and
// Properties.fenwa (the first selected object's properties, written by the
// plug-in). The protocol: docs/protocol.md of the fenwa project.
//
// Only APIs of .NET Standard 2.0, so .NET Framework 4.6.1+ and .NET 8
// applications use it unchanged.
using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;

namespace Fenwa
{
    /// <summary>The three exchange files: read as the plug-in reads them, written in its own form.</summary>
    public static class Exchange
    {
        /// <summary>The model path, written by both sides.</summary>
        public const string ModelFile = "File.fenwa";
        /// <summary>The selected objects' IFC GUIDs, one a line, written by both sides.</summary>
        public const string SelectionFile = "GUID.fenwa";
        /// <summary>The first selected object's properties, written by the plug-in only.</summary>
        public const string PropertiesFile = "Properties.fenwa";

        static string Text(string folder, string name)
        {
            byte[] data = ExchangeFiles.ReadBytes(Path.Combine(folder, name));
            return data == null ? null : Codec.Decode(data);
        }

        /// <summary>The model path in File.fenwa as the plug-in sees it; null when there is no file.</summary>
        public static string ReadModel(string folder)
        {
            string text = Text(folder, ModelFile);
            return text == null ? null : Codec.ModelFromText(text);
        }

        /// <summary>The GUIDs in GUID.fenwa as the plug-in looks them up; null when there is no file.</summary>
        public static IReadOnlyList<string> ReadSelection(string folder)
        {
            string text = Text(folder, SelectionFile);
            return text == null ? null : Codec.SelectionFromText(text);
        }

        /// <summary>Properties.fenwa as (name, value) pairs, unescaped; null when there is no file.</summary>
        public static IReadOnlyList<KeyValuePair<string, string>> ReadProperties(string folder)
        {
            string text = Text(folder, PropertiesFile);
            return text == null ? null : Codec.PropertiesFromText(text);
        }

        /// <summary>Asks the viewer to select the objects with these GUIDs. True when the
        /// plug-in will answer (the list is not empty and differs from the one in
        /// GUID.fenwa); the stale Properties.fenwa is then removed first, so that
        /// WaitForAnswer sees the plug-in write it anew.</summary>
        public static bool WriteSelection(string folder, IEnumerable<string> guids)
        {
            string text = Codec.JoinLines(guids);
            string wanted = Codec.SelectionText(text);
            string inPlace = Text(folder, SelectionFile);
            bool answerDue = wanted.Length > 0 && (inPlace == null || Codec.SelectionText(inPlace) != wanted);
            Send(folder, SelectionFile, text, answerDue);
            return answerDue;
        }

        /// <summary>Asks the viewer to load the model at this path. True when the plug-in
        /// will answer in Properties.fenwa: the path is new and GUID.fenwa names objects,
        /// which it selects in the model it has just loaded. With an empty GUID.fenwa a
        /// load has no answer in the files.</summary>
        public static bool WriteModel(string folder, string path)
        {
            string text = Codec.JoinLines(new[] { path });
            string wanted = Codec.ModelFromText(text);
            string inPlace = Text(folder, ModelFile);
            string guids = Text(folder, SelectionFile);
            bool answerDue = wanted.Length > 0 && (inPlace == null || Codec.ModelFromText(inPlace) != wanted)
                             && guids != null && Codec.SelectionText(guids).Length > 0;
            Send(folder, ModelFile, text, answerDue);
            return answerDue;
        }

        static void Send(string folder, string name, string text, bool answerDue)
        {
            if (answerDue)
            {
                string answer = Path.Combine(folder, PropertiesFile);
                ExchangeFiles.RetryWhileBusy(() => File.Delete(answer));   // no error when missing
            }
            ExchangeFiles.ReplaceFile(Path.Combine(folder, name), Codec.Encode(text));
        }

        /// <summary>Posts message 1025 to the plug-in's window so that it reads the files now;
        /// true when posted. False when there is no window, when it refused the message, and
        /// off Windows. Without it the plug-in reads them at its next one-second poll while
        /// the exchange is switched on.</summary>
        public static bool Poke()
        {
            return ReadNow.Post() == ReadNow.Result.Posted;
        }

        /// <summary>Waits until the plug-in has answered the last request that WriteSelection
        /// or WriteModel said it would answer: Properties.fenwa is there again and has not
        /// changed for 100 ms (the plug-in creates it first and fills it a moment later).
        /// False when the timeout passed without it.</summary>
        public static bool WaitForAnswer(string folder, TimeSpan timeout)
        {
            return WaitForAnswer(folder, timeout, TimeSpan.FromMilliseconds(100));
        }

        /// <summary>WaitForAnswer with how long Properties.fenwa must stay unchanged to count as written.</summary>
        public static bool WaitForAnswer(string folder, TimeSpan timeout, TimeSpan settle)
        {
            string path = Path.Combine(folder, PropertiesFile);
            DateTime deadline = DateTime.UtcNow + timeout;
            string seen = null;
            DateTime since = DateTime.UtcNow;
            for (;;)
            {
                DateTime now = DateTime.UtcNow;
                var file = new FileInfo(path);
                string state = file.Exists ? file.Length + "@" + file.LastWriteTimeUtc.Ticks : null;
                if (state != null && state == seen)
                {
                    if (now - since >= settle) return true;
                }
                else
                {
                    seen = state;
                    since = now;
                }
                if (now >= deadline) return false;
                Thread.Sleep(20);
            }
        }
    }
}
