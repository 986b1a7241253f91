// The external application's side of the Fenwa exchange folder, shared with
// the fenwa plug-in in BIM Vision: File.fenwa (the model path, both ways),
// GUID.fenwa (the selected objects' IFC GUIDs, both ways) and
// Properties.fenwa (the first selected object's properties, written by the
// plug-in). The protocol: the kit's docs/protocol.md.
//
// Only APIs of .NET Standard 2.0, so .NET Framework 4.6.1+ and .NET 8
// applications use it unchanged.
using System;
using System.Collections.Generic;
using System.IO;

namespace Fenwa
{
    /// <summary>The three exchange files: read as the plug-in reads them, written in its own
    /// form. A missing file reads as null; a missing exchange folder throws
    /// ExchangeFolderNotFoundException, a file that cannot be read or written an IOException
    /// that names it.</summary>
    public static partial class Exchange
    {
        /// <summary>The model path, written by both sides.</summary>
        public const string ModelFile = "File.fenwa";
        /// <summary>The selected objects' IFC GUIDs, one a line, written by both sides.</summary>
        public const string SelectionFile = "GUID.fenwa";
        /// <summary>The first selected object's properties, written by the plug-in only.</summary>
        public const string PropertiesFile = "Properties.fenwa";

        static string FileIn(string folder, string name)
        {
            return Path.Combine(folder, name);
        }

        // The file once it has settled (ExchangeFiles.Settle), decoded; null when missing.
        static string Text(string folder, string name)
        {
            byte[] data = ExchangeFiles.ReadSettled(FileIn(folder, name));
            return data == null ? null : Codec.Decode(data);
        }

        static void RequireFolderArgument(string folder)
        {
            if (folder == null) throw new ArgumentNullException(nameof(folder));
        }

        /// <summary>The model path in File.fenwa as the plug-in sees it, once the file has settled
        /// (ExchangeFiles.Settle); null when there is no file.</summary>
        public static string ReadModel(string folder)
        {
            RequireFolderArgument(folder);
            string text = Text(folder, ModelFile);
            return text == null ? null : Codec.ModelFromText(text);
        }

        /// <summary>The GUIDs in GUID.fenwa as the plug-in looks them up, once the file has settled
        /// (ExchangeFiles.Settle); null when there is no file.</summary>
        public static IReadOnlyList<string> ReadSelection(string folder)
        {
            RequireFolderArgument(folder);
            string text = Text(folder, SelectionFile);
            return text == null ? null : Codec.SelectionFromText(text);
        }

        /// <summary>Properties.fenwa as (name, value) pairs, unescaped; null when there is no file.</summary>
        public static IReadOnlyList<KeyValuePair<string, string>> ReadProperties(string folder)
        {
            RequireFolderArgument(folder);
            string text = Text(folder, PropertiesFile);
            return text == null ? null : Codec.PropertiesFromText(text);
        }

        // A text that would not come back as one line cannot be written.
        static void RequireOneLine(string line, string parameter, string what)
        {
            if (line == null) throw new ArgumentException(what + " cannot be null", parameter);
            if (line.IndexOfAny(new[] { '\n', '\r', '\0' }) >= 0)
                throw new ArgumentException(what + " cannot hold LF, CR or U+0000", parameter);
        }

        // The file's text, or null when it cannot be read: no reason not to write a request.
        // Read once, without settling: whether an answer is due is a guess either way (what
        // the plug-in remembers cannot be seen), and a request is not delayed.
        static string TextUnlessUnreadable(string folder, string name)
        {
            try
            {
                byte[] data = ExchangeFiles.ReadBytes(FileIn(folder, name));
                return data == null ? null : Codec.Decode(data);
            }
            catch (IOException e) when (!(e is ExchangeFolderNotFoundException))
            {
                return null;
            }
        }

        /// <summary>Asks the viewer to select the objects with these GUIDs. True when the
        /// plug-in will answer: the list is not empty and differs from the one in GUID.fenwa.
        /// Nothing else is touched: the last Properties.fenwa stays until the plug-in writes
        /// the answer (WaitForAnswer). Throws ArgumentNullException for a null folder or list,
        /// ArgumentException for a null GUID or one holding a line break (nothing is written
        /// then).</summary>
        public static bool WriteSelection(string folder, IEnumerable<string> guids)
        {
            RequireFolderArgument(folder);
            if (guids == null) throw new ArgumentNullException(nameof(guids));
            var list = new List<string>(guids);
            foreach (string guid in list) RequireOneLine(guid, nameof(guids), "a GUID");
            string text = string.Join("\n", list);
            string wanted = Codec.SelectionText(text);
            string inPlace = TextUnlessUnreadable(folder, SelectionFile);
            bool answerDue = wanted.Length > 0 && (inPlace == null || Codec.SelectionText(inPlace) != wanted);
            Send(folder, SelectionFile, text);
            return answerDue;
        }

        /// <summary>Asks the viewer to load the model at this path. True when the plug-in
        /// will answer in Properties.fenwa: the path differs from the one in File.fenwa and
        /// GUID.fenwa names objects, which it selects in the model once it is loaded. A load
        /// with an empty GUID.fenwa has no answer in the files: to see it done, write a
        /// selection of an object of that model after it and wait for that answer. A path the
        /// viewer has open already, or could not open before, gets no answer.</summary>
        public static bool WriteModel(string folder, string path)
        {
            RequireFolderArgument(folder);
            if (path == null) throw new ArgumentNullException(nameof(path));
            RequireOneLine(path, nameof(path), "a model path");
            string wanted = Codec.ModelFromText(path);
            string inPlace = TextUnlessUnreadable(folder, ModelFile);
            string guids = TextUnlessUnreadable(folder, SelectionFile);
            bool answerDue = wanted.Length > 0 && (inPlace == null || Codec.ModelFromText(inPlace) != wanted)
                             && guids != null && Codec.SelectionText(guids).Length > 0;
            Send(folder, ModelFile, path);
            return answerDue;
        }

        static void Send(string folder, string name, string text)
        {
            Stamp properties = Stamp.UnlessUnreadable(Stamp.Of, FileIn(folder, PropertiesFile));
            ExchangeFiles.ReplaceFile(FileIn(folder, name), Codec.Encode(text));
            // Taken after the write: the request itself is no answer.
            Stamp selection = Stamp.UnlessUnreadable(Stamp.WithoutContent, FileIn(folder, SelectionFile));
            RememberRequest(folder, new Snapshot(properties, selection));
        }

        /// <summary>Posts message 1025 to the plug-in's window so that it reads the files now:
        /// to the viewer that holds the exchange of `folder` (any viewer when none does; with no
        /// folder, one whose exchange is on); true when posted. False when there is no window,
        /// when it refused the message, and off Windows. Without it the plug-in reads them at
        /// its next one-second poll while the exchange is switched on.</summary>
        public static bool Poke(string folder = null)
        {
            return ReadNow.Post(folder) == ReadNow.Result.Posted;
        }
    }
}
