// The shared conformance cases of tests/conformance: each file's bytes read
// as the plug-in reads them, by the codec and through the files.
using System.Collections.Generic;
using System.IO;
using System.Linq;

namespace Fenwa.Tests
{
    public static class ConformanceTests
    {
        class Case
        {
            public string Name;
            public byte[] Bytes;   // null: no file at all
            public Dictionary<string, object> Expected;
        }

        static List<Case> Cases()
        {
            string folder = Path.Combine(TestRunner.Repo, "tests", "conformance", "cases");
            var cases = new List<Case>();
            foreach (string json in Directory.GetFiles(folder, "*.json").OrderBy(p => p, System.StringComparer.Ordinal))
            {
                string bytes = Path.ChangeExtension(json, ".bytes");
                cases.Add(new Case
                {
                    Name = Path.GetFileNameWithoutExtension(json),
                    Bytes = File.Exists(bytes) ? File.ReadAllBytes(bytes) : null,
                    Expected = (Dictionary<string, object>)MiniJson.Parse(File.ReadAllText(json)),
                });
            }
            Check.True(cases.Count > 20, "conformance cases in " + folder);
            return cases;
        }

        static List<string> Texts(object value)
        {
            return value == null ? null : ((List<object>)value).Cast<string>().ToList();
        }

        static List<string> Pairs(object value)
        {
            return value == null ? null
                : ((List<object>)value).Cast<List<object>>().Select(p => (string)p[0] + " | " + (string)p[1]).ToList();
        }

        static List<string> Pairs(IEnumerable<KeyValuePair<string, string>> properties)
        {
            return properties == null ? null : properties.Select(p => p.Key + " | " + p.Value).ToList();
        }

        public static void DecodesEveryCaseAsExpected()
        {
            foreach (Case c in Cases().Where(c => c.Bytes != null))
            {
                string text = Codec.Decode(c.Bytes);
                Check.Equal((string)c.Expected["text"], text, c.Name + " text");
                Check.Equal((string)c.Expected["model"], Codec.ModelFromText(text), c.Name + " model");
                Check.Sequence(Texts(c.Expected["selection"]), Codec.SelectionFromText(text), c.Name + " selection");
                Check.Sequence(Pairs(c.Expected["properties"]), Pairs(Codec.PropertiesFromText(text)), c.Name + " properties");
            }
        }

        public static void ReadsEveryCaseFromTheFiles()
        {
            string folder = Path.Combine(Path.GetTempPath(), "fenwa-conformance-" + System.Guid.NewGuid().ToString("N"));
            try
            {
                foreach (Case c in Cases())
                {
                    if (Directory.Exists(folder)) Directory.Delete(folder, true);
                    Directory.CreateDirectory(folder);
                    if (c.Bytes != null)
                        foreach (string name in new[] { Exchange.ModelFile, Exchange.SelectionFile, Exchange.PropertiesFile })
                            File.WriteAllBytes(Path.Combine(folder, name), c.Bytes);
                    Check.Equal((string)c.Expected["model"], Exchange.ReadModel(folder), c.Name + " model");
                    Check.Sequence(Texts(c.Expected["selection"]), Exchange.ReadSelection(folder), c.Name + " selection");
                    Check.Sequence(Pairs(c.Expected["properties"]), Pairs(Exchange.ReadProperties(folder)), c.Name + " properties");
                }
            }
            finally
            {
                if (Directory.Exists(folder)) Directory.Delete(folder, true);
            }
        }
    }
}
