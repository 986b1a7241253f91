// The bytes of the exchange files and the text the plug-in sees in them.
// Pure text work, no files: decoding reads bytes exactly as the plug-in reads
// them, encoding writes exactly the plug-in's own form. Encoding.Unicode is
// not used: it would replace unpaired surrogates, which the plug-in keeps.
using System;
using System.Collections.Generic;
using System.Text;

namespace Fenwa
{
    /// <summary>Exchange-file bytes to text and back, and the plug-in's normalising.</summary>
    public static class Codec
    {
        /// <summary>The text of an exchange file, read the way the plug-in reads it:
        /// a first byte 0xFF drops the first two bytes (the little-endian mark; the
        /// second byte is not looked at); then two bytes make one unit, low byte first,
        /// up to the end or the first zero unit; a final odd byte is dropped.</summary>
        public static string Decode(byte[] data)
        {
            if (data == null) throw new ArgumentNullException(nameof(data));
            int start = data.Length > 0 && data[0] == 0xFF ? 2 : 0;
            var text = new StringBuilder(data.Length / 2);
            for (int i = start; i + 1 < data.Length; i += 2)
            {
                char unit = (char)(data[i] | data[i + 1] << 8);
                if (unit == '\0') break;
                text.Append(unit);
            }
            return text.ToString();
        }

        /// <summary>The text as file bytes in the plug-in's own form: UTF-16LE, no mark.
        /// A text whose first unit's low byte is 0xFF (U+00FF, U+01FF, U+FEFF...) would be
        /// taken for one behind a mark and lose that unit: it gets a mark in front, which
        /// every reader skips, and reads back as written.</summary>
        public static byte[] Encode(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            int mark = text.Length > 0 && (text[0] & 0xFF) == 0xFF ? 2 : 0;
            var data = new byte[mark + text.Length * 2];
            if (mark > 0)
            {
                data[0] = 0xFF;
                data[1] = 0xFE;
            }
            for (int i = 0; i < text.Length; i++)
            {
                data[mark + 2 * i] = (byte)(text[i] & 0xFF);
                data[mark + 2 * i + 1] = (byte)(text[i] >> 8);
            }
            return data;
        }

        /// <summary>Lines joined the plug-in's way: one LF between lines, none at the end.
        /// A line holding LF, CR or U+0000 would not come back as one line: ArgumentException.</summary>
        public static string JoinLines(IEnumerable<string> lines)
        {
            if (lines == null) throw new ArgumentNullException(nameof(lines));
            var all = new List<string>(lines);
            foreach (string line in all)
                if (line == null || line.IndexOfAny(new[] { '\n', '\r', '\0' }) >= 0)
                    throw new ArgumentException("a line of an exchange file cannot be null or hold LF, CR or U+0000",
                                                nameof(lines));
            return string.Join("\n", all);
        }

        /// <summary>Removes every unit up to U+0020 (blanks, CR, LF, all controls) at both
        /// ends; string.Trim() would also remove other spaces and keep the controls.</summary>
        public static string Trim(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            int start = 0, end = text.Length;
            while (start < end && text[start] <= ' ') start++;
            while (end > start && text[end - 1] <= ' ') end--;
            return text.Substring(start, end - start);
        }

        /// <summary>File.fenwa's text as the model path the plug-in sees: trimmed.</summary>
        public static string ModelFromText(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            return Trim(text);
        }

        /// <summary>GUID.fenwa's text as the plug-in compares it: trimmed, every CR removed.</summary>
        public static string SelectionText(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            return Trim(text).Replace("\r", "");
        }

        /// <summary>GUID.fenwa's text as the GUIDs the plug-in looks up, split at LF only
        /// (ReadLine would also split at CR). Blanks inside the list stay; an empty
        /// inner line is an empty GUID.</summary>
        public static IReadOnlyList<string> SelectionFromText(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            string listed = SelectionText(text);
            return listed.Length == 0 ? new string[0] : listed.Split(new[] { '\n' });
        }

        /// <summary>One Properties.fenwa line decoded, left to right in one pass: a doubled
        /// backslash is one backslash, backslash n an LF; any other backslash stays.</summary>
        public static string UnescapeLine(string line)
        {
            if (line == null) throw new ArgumentNullException(nameof(line));
            var text = new StringBuilder(line.Length);
            for (int i = 0; i < line.Length; i++)
            {
                if (line[i] == '\\' && i + 1 < line.Length && (line[i + 1] == '\\' || line[i + 1] == 'n'))
                {
                    text.Append(line[i + 1] == 'n' ? '\n' : '\\');
                    i++;
                }
                else
                {
                    text.Append(line[i]);
                }
            }
            return text.ToString();
        }

        /// <summary>A decoded line split at the first " = "; a line without one is all name.</summary>
        public static KeyValuePair<string, string> SplitProperty(string line)
        {
            if (line == null) throw new ArgumentNullException(nameof(line));
            int at = line.IndexOf(" = ", StringComparison.Ordinal);
            return at < 0 ? new KeyValuePair<string, string>(line, "")
                          : new KeyValuePair<string, string>(line.Substring(0, at), line.Substring(at + 3));
        }

        /// <summary>Properties.fenwa's text as (name, value) pairs, unescaped. Split at LF
        /// only. A CR right before an LF goes with it (a file written with CR LF line ends);
        /// any other CR stays inside its value. A final line end starts no empty line. Not
        /// trimmed: a value may end in blanks.</summary>
        public static IReadOnlyList<KeyValuePair<string, string>> PropertiesFromText(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            var properties = new List<KeyValuePair<string, string>>();
            text = text.Replace("\r\n", "\n");
            if (text.EndsWith("\n", StringComparison.Ordinal)) text = text.Substring(0, text.Length - 1);
            if (text.Length == 0) return properties;
            foreach (string line in text.Split(new[] { '\n' }))
                properties.Add(SplitProperty(UnescapeLine(line)));
            return properties;
        }
    }
}
