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

        // The case's message with {folder} and {file} filled in.
        static string Message(object pattern, string folder, string file)
        {
            return ((string)pattern).Replace("{folder}", folder).Replace("{file}", file);
        }

        static List<string> Listing(string folder)
        {
            return Directory.Exists(folder)
                ? Directory.GetFileSystemEntries(folder).Select(Path.GetFileName).OrderBy(n => n, System.StringComparer.Ordinal).ToList()
                : null;
        }

        static string PreparedFolder(string root, string setup)
        {
            switch (setup)
            {
                case "missing":
                    return Path.Combine(root, "missing");
                case "file":
                    File.WriteAllBytes(Path.Combine(root, "not-a-folder"), new byte[0]);
                    return Path.Combine(root, "not-a-folder");
                case "folders":
                    foreach (string name in new[] { Exchange.ModelFile, Exchange.SelectionFile, Exchange.PropertiesFile })
                        Directory.CreateDirectory(Path.Combine(root, name));
                    return root;
                default:
                    return root;
            }
        }

        static object Get(Dictionary<string, object> expected, string key)
        {
            object value;
            return expected.TryGetValue(key, out value) ? value : null;
        }

        public static void BadInputGivesTheSameErrorsAsEveryPeer()
        {
            string casesFolder = Path.Combine(TestRunner.Repo, "tests", "conformance", "cases", "bad-input");
            string[] files = Directory.GetFiles(casesFolder, "*.json").OrderBy(p => p, System.StringComparer.Ordinal).ToArray();
            Check.True(files.Length >= 7, "bad-input cases in " + casesFolder);
            var reads = new Dictionary<string, System.Func<string, object>>
            {
                { Exchange.ModelFile, f => Exchange.ReadModel(f) },
                { Exchange.SelectionFile, f => Exchange.ReadSelection(f) },
                { Exchange.PropertiesFile, f => Exchange.ReadProperties(f) },
            };
            foreach (string json in files)
            {
                string name = Path.GetFileNameWithoutExtension(json);
                var expected = (Dictionary<string, object>)MiniJson.Parse(File.ReadAllText(json));
                string bytes = Path.ChangeExtension(json, ".bytes");
                string root = Path.Combine(Path.GetTempPath(), "fenwa-bad-input-" + System.Guid.NewGuid().ToString("N"));
                Directory.CreateDirectory(root);
                try
                {
                    string folder = PreparedFolder(root, (string)expected["setup"]);
                    List<string> before = Listing(folder);
                    foreach (var read in reads)
                    {
                        string what = name + " " + read.Key;
                        if (Get(expected, "read_error") != null)
                        {
                            var error = Check.Caught<IOException>(() => read.Value(folder), what);
                            Check.Equal(Message(expected["read_error"], folder, Path.Combine(folder, read.Key)), error.Message, what);
                        }
                        if (Equals(Get(expected, "reads_nothing"), true)) Check.Equal(null, read.Value(folder), what);
                    }
                    var guids = Get(expected, "write_selection") == null ? null : Texts(expected["write_selection"]);
                    var path = (string)Get(expected, "write_model");
                    var writes = new[]
                    {
                        System.Tuple.Create("write_selection", Exchange.SelectionFile, guids != null,
                            (System.Action)(() => Exchange.WriteSelection(folder, guids)),
                            (System.Func<bool>)(() => Exchange.ReadSelection(folder).SequenceEqual(guids))),
                        System.Tuple.Create("write_model", Exchange.ModelFile, path != null,
                            (System.Action)(() => Exchange.WriteModel(folder, path)),
                            (System.Func<bool>)(() => Exchange.ReadModel(folder) == path)),
                    };
                    foreach (var w in writes.Where(w => w.Item3))
                    {
                        string what = name + " " + w.Item1;
                        object error = Get(expected, "write_error");
                        if (Equals(error, "refused"))
                        {
                            Check.Throws<System.ArgumentException>(w.Item4, what);
                        }
                        else if (error != null)
                        {
                            var raised = Check.Caught<IOException>(w.Item4, what);
                            Check.Equal(Message(error, folder, Path.Combine(folder, w.Item2)), raised.Message, what);
                        }
                        else
                        {
                            w.Item4();
                            if (Equals(Get(expected, "written"), w.Item2))
                                Check.Sequence(File.ReadAllBytes(bytes), File.ReadAllBytes(Path.Combine(folder, w.Item2)), what + " bytes");
                            Check.True(w.Item5(), what + " reads back");
                        }
                        if (error != null) Check.Sequence(before, Listing(folder), what + ": files left behind");
                    }
                }
                finally
                {
                    Directory.Delete(root, true);
                }
            }
        }
    }
}
