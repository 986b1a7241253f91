// Just enough JSON for the conformance case files: objects, arrays, strings
// (with \u escapes, unpaired surrogates kept), numbers, true, false, null.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Fenwa.Tests
{
    public static class MiniJson
    {
        public static object Parse(string text)
        {
            int at = 0;
            object value = Read(text, ref at);
            SkipBlanks(text, ref at);
            if (at != text.Length) throw new FormatException("text after the value at " + at);
            return value;
        }

        static void SkipBlanks(string s, ref int at)
        {
            while (at < s.Length && char.IsWhiteSpace(s[at])) at++;
        }

        static bool Take(string s, ref int at, string word)
        {
            SkipBlanks(s, ref at);
            if (string.CompareOrdinal(s, at, word, 0, word.Length) != 0) return false;
            at += word.Length;
            return true;
        }

        static void Expect(string s, ref int at, string word)
        {
            if (!Take(s, ref at, word)) throw new FormatException("expected " + word + " at " + at);
        }

        static string ReadString(string s, ref int at)
        {
            Expect(s, ref at, "\"");
            var text = new StringBuilder();
            while (s[at] != '"')
            {
                char c = s[at++];
                if (c != '\\') { text.Append(c); continue; }
                char e = s[at++];
                switch (e)
                {
                    case 'n': text.Append('\n'); break;
                    case 'r': text.Append('\r'); break;
                    case 't': text.Append('\t'); break;
                    case 'b': text.Append('\b'); break;
                    case 'f': text.Append('\f'); break;
                    case 'u':
                        text.Append((char)int.Parse(s.Substring(at, 4), NumberStyles.HexNumber, CultureInfo.InvariantCulture));
                        at += 4;
                        break;
                    default: text.Append(e); break;   // \" \\ \/
                }
            }
            at++;
            return text.ToString();
        }

        static object Read(string s, ref int at)
        {
            SkipBlanks(s, ref at);
            if (s[at] == '"') return ReadString(s, ref at);
            if (Take(s, ref at, "["))
            {
                var items = new List<object>();
                if (Take(s, ref at, "]")) return items;
                do items.Add(Read(s, ref at)); while (Take(s, ref at, ","));
                Expect(s, ref at, "]");
                return items;
            }
            if (Take(s, ref at, "{"))
            {
                var members = new Dictionary<string, object>();
                if (Take(s, ref at, "}")) return members;
                do
                {
                    SkipBlanks(s, ref at);
                    string key = ReadString(s, ref at);
                    Expect(s, ref at, ":");
                    members[key] = Read(s, ref at);
                } while (Take(s, ref at, ","));
                Expect(s, ref at, "}");
                return members;
            }
            if (Take(s, ref at, "null")) return null;
            if (Take(s, ref at, "true")) return true;
            if (Take(s, ref at, "false")) return false;
            int start = at;
            while (at < s.Length && "+-.0123456789eE".IndexOf(s[at]) >= 0) at++;
            return double.Parse(s.Substring(start, at - start), CultureInfo.InvariantCulture);
        }
    }
}
