// Writing in the plug-in's own form, requests and their answers, replacing
// in one step, and the traps of the framework's own text functions.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading;

namespace Fenwa.Tests
{
    public static class ExchangeTests
    {
        const string G1 = "0Kk7FTOJr3ye0dqfNNr2Av", G2 = "1hOSvn6df7F8_7GcBWlR72";

        internal static byte[] Utf16(string text)
        {
            return Codec.Encode(text);
        }

        // A fresh folder for `test`, removed afterwards.
        internal static void InFolder(Action<string> test)
        {
            string folder = Path.Combine(Path.GetTempPath(), "fenwa-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(folder);
            try { test(folder); }
            finally { Directory.Delete(folder, true); }
        }

        public static void EncodesThePluginsOwnForm()
        {
            Check.Sequence(new byte[] { 0x43, 0, 0x3A, 0 }, Codec.Encode(Codec.JoinLines(new[] { "C:" })), "one line");
            Check.Sequence(new byte[] { (byte)'a', 0, 10, 0, 10, 0, (byte)'b', 0 },
                           Codec.Encode(Codec.JoinLines(new[] { "a", "", "b" })), "LF between lines, none at the end");
            Check.Sequence(new byte[] { 0x3D, 0xD8, 0x00, 0xDE }, Codec.Encode("\U0001F600"), "a pair as two units");
            Check.Equal(38, Codec.Encode(Codec.JoinLines(new[] { "C:\\Models\\House.ifc" })).Length, "worked example");
            Check.Equal(90, Codec.Encode(Codec.JoinLines(new[] { G1, G2 })).Length, "worked example");
            Check.Equal("a\ud800b", Codec.Decode(Codec.Encode("a\ud800b")), "an unpaired surrogate round trip");
        }

        public static void RefusesALineThatWouldNotComeBackWhole()
        {
            foreach (string line in new[] { "a\nb", "a\rb", "a\0b", null })
                Check.Throws<ArgumentException>(() => Codec.JoinLines(new[] { "x", line }), Check.Show(line));
        }

        public static void TheFrameworksOwnCallsReadTheseFilesWrongly()
        {
            // Why Codec exists: the usual calls give other texts than the plug-in reads.
            byte[] data = Utf16("A = x\u2028y\r\\nz\ud800");
            Check.True(Encoding.Unicode.GetString(data) != Codec.Decode(data), "Encoding.Unicode replaces a lone surrogate");
            Check.Equal("x\u2028y\r\nz\ud800", Codec.PropertiesFromText(Codec.Decode(data))[0].Value, "decoded");
            Check.True(" \u00a0x\u3000".Trim() != Codec.Trim(" \u00a0x\u3000"), "string.Trim removes other spaces too");
            InFolder(folder =>
            {
                string path = Path.Combine(folder, "GUID.fenwa");
                File.WriteAllBytes(path, Utf16(G1 + "\n" + G2));
                Check.True(File.ReadAllText(path) != G1 + "\n" + G2, "ReadAllText takes a file without a mark for UTF-8");
                Check.Sequence(new[] { G1, G2 }, Exchange.ReadSelection(folder), "read as the plug-in reads it");
            });
        }

        public static void WritesReplaceTheFileAndLeaveNothingElse()
        {
            InFolder(folder =>
            {
                File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), new byte[300]);
                Exchange.WriteSelection(folder, new[] { G1, G2 });
                Exchange.WriteModel(folder, "C:\\Models\\Caf\u00e9.ifc");
                Check.Sequence(Utf16(G1 + "\n" + G2), File.ReadAllBytes(Path.Combine(folder, Exchange.SelectionFile)), "GUID.fenwa");
                Check.Sequence(Utf16("C:\\Models\\Caf\u00e9.ifc"), File.ReadAllBytes(Path.Combine(folder, Exchange.ModelFile)), "File.fenwa");
                Check.Sequence(new[] { Exchange.ModelFile, Exchange.SelectionFile },
                               Directory.GetFiles(folder).Select(Path.GetFileName).OrderBy(n => n, StringComparer.Ordinal), "files");
            });
        }

        public static void AFailedWriteNamesTheExchangeFileAndLeavesNoTemporaryFile()
        {
            InFolder(folder =>
            {
                foreach (string name in new[] { Exchange.SelectionFile, Exchange.ModelFile })
                {
                    string path = Path.Combine(folder, name);
                    Directory.CreateDirectory(path);   // a folder in its place
                    var error = Check.Caught<IOException>(() =>
                    {
                        if (name == Exchange.SelectionFile) Exchange.WriteSelection(folder, new[] { G1 });
                        else Exchange.WriteModel(folder, "C:\\M.ifc");
                    }, name);
                    Check.Equal("cannot write " + path + ": it is a folder", error.Message, name);
                    Check.Equal(0, Directory.GetFiles(folder).Length, "files left");
                    Directory.Delete(path);
                }
            });
        }

        public static void AMissingFolderIsAnErrorThatNamesIt()
        {
            InFolder(folder =>
            {
                string missing = Path.Combine(folder, "missing");
                var uses = new Dictionary<string, Action>
                {
                    { "ReadModel", () => Exchange.ReadModel(missing) },
                    { "ReadSelection", () => Exchange.ReadSelection(missing) },
                    { "ReadProperties", () => Exchange.ReadProperties(missing) },
                    { "WriteSelection", () => Exchange.WriteSelection(missing, new[] { G1 }) },
                    { "WriteModel", () => Exchange.WriteModel(missing, "C:\\M.ifc") },
                    { "WaitForAnswer", () => Exchange.WaitForAnswer(missing, TimeSpan.Zero) },
                    { "Watch", () => Exchange.Watch(missing, TimeSpan.FromSeconds(1)).First() },
                };
                foreach (var use in uses)
                {
                    var error = Check.Caught<ExchangeFolderNotFoundException>(use.Value, use.Key);
                    Check.Equal("exchange folder not found: " + missing, error.Message, use.Key);
                    Check.Equal(missing, error.Folder, use.Key);
                }
                Check.True(!Directory.Exists(missing), "nothing made");
            });
        }

        public static void AFolderInPlaceOfAFileIsAnErrorThatNamesTheFile()
        {
            InFolder(folder =>
            {
                var reads = new Dictionary<string, Action>
                {
                    { Exchange.ModelFile, () => Exchange.ReadModel(folder) },
                    { Exchange.SelectionFile, () => Exchange.ReadSelection(folder) },
                    { Exchange.PropertiesFile, () => Exchange.ReadProperties(folder) },
                };
                foreach (var read in reads)
                {
                    string path = Path.Combine(folder, read.Key);
                    Directory.CreateDirectory(path);
                    var error = Check.Caught<IOException>(read.Value, read.Key);
                    Check.Equal("cannot read " + path + ": it is a folder", error.Message, read.Key);
                    Directory.Delete(path);
                }
            });
        }

        public static void ArgumentErrorsNameThePublicParameter()
        {
            InFolder(folder =>
            {
                var cases = new[]
                {
                    Tuple.Create("folder", (Action)(() => Exchange.WriteSelection(null, new[] { G1 }))),
                    Tuple.Create("guids", (Action)(() => Exchange.WriteSelection(folder, null))),
                    Tuple.Create("guids", (Action)(() => Exchange.WriteSelection(folder, new[] { G1, null }))),
                    Tuple.Create("guids", (Action)(() => Exchange.WriteSelection(folder, new[] { "a\nb" }))),
                    Tuple.Create("folder", (Action)(() => Exchange.WriteModel(null, "C:\\M.ifc"))),
                    Tuple.Create("path", (Action)(() => Exchange.WriteModel(folder, null))),
                    Tuple.Create("path", (Action)(() => Exchange.WriteModel(folder, "a\rb"))),
                    Tuple.Create("folder", (Action)(() => Exchange.ReadModel(null))),
                    Tuple.Create("folder", (Action)(() => Exchange.ReadSelection(null))),
                    Tuple.Create("folder", (Action)(() => Exchange.ReadProperties(null))),
                    Tuple.Create("folder", (Action)(() => Exchange.WaitForAnswer(null, TimeSpan.Zero))),
                    Tuple.Create("folder", (Action)(() => Exchange.Watch(null, TimeSpan.FromSeconds(1)))),
                    Tuple.Create("interval", (Action)(() => Exchange.Watch(folder, TimeSpan.Zero))),
                    Tuple.Create("lines", (Action)(() => Codec.JoinLines(new[] { "a", null }))),
                    Tuple.Create("data", (Action)(() => Codec.Decode(null))),
                };
                foreach (var c in cases)
                {
                    var error = Check.Caught<ArgumentException>(c.Item2, c.Item1);
                    Check.Equal(c.Item1, error.ParamName, error.Message);
                }
                Check.Equal(0, Directory.GetFileSystemEntries(folder).Length, "nothing written");
            });
        }

        public static void ASelectionIsDueAnAnswerOnlyWhenThePluginWillAct()
        {
            var cases = new[]
            {
                Tuple.Create((string)null, new[] { G1 }, true),                       // no file yet
                Tuple.Create(G1 + "\n" + G2, new[] { G2, G1 }, true),                 // another order
                Tuple.Create(G1 + "\n" + G2, new[] { G1, G2 }, false),                // the same list
                Tuple.Create("\r\n" + G1 + "\r\n" + G2 + "\r\n", new[] { G1, G2 }, false),
                Tuple.Create(G1, new string[0], false),                               // empty: no answer
                Tuple.Create(G1, new[] { " " }, false),
            };
            foreach (var c in cases)
                InFolder(folder =>
                {
                    if (c.Item1 != null) File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), Utf16(c.Item1));
                    string answer = Path.Combine(folder, Exchange.PropertiesFile);
                    File.WriteAllBytes(answer, Utf16("Name = old"));
                    string what = Check.Show(c.Item1) + " then " + string.Join(",", c.Item2);
                    Check.Equal(c.Item3, Exchange.WriteSelection(folder, c.Item2), what);
                    // The last answer stays, whatever the plug-in will make of the request.
                    Check.Sequence(Utf16("Name = old"), File.ReadAllBytes(answer), what + ": the last answer");
                });
        }

        public static void AModelIsDueAnAnswerOnlyWhenObjectsAreToBeSelectedInIt()
        {
            InFolder(folder =>
            {
                File.WriteAllBytes(Path.Combine(folder, Exchange.ModelFile), Utf16("C:\\a.ifc"));
                File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), Utf16(G1));
                Check.Equal(false, Exchange.WriteModel(folder, " C:\\a.ifc\t"), "the same model");
                Check.Equal(true, Exchange.WriteModel(folder, "C:\\b.ifc"), "another model, G1 to select");
                File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), Utf16(" "));
                Check.Equal(false, Exchange.WriteModel(folder, "C:\\c.ifc"), "nothing to select");
            });
        }

        public static void AReaderNeverSeesAFileHalfReplaced()
        {
            InFolder(folder =>
            {
                string path = Path.Combine(folder, Exchange.SelectionFile);
                byte[][] contents = { Utf16(string.Join("\n", Enumerable.Repeat(G1, 3000))),
                                      Utf16(string.Join("\n", Enumerable.Repeat(G2, 2000))) };
                ExchangeFiles.ReplaceFile(path, contents[0]);
                bool done = false;
                int reads = 0, torn = 0;
                var writer = new Thread(() =>
                {
                    // It goes on until the reader has looked many times.
                    for (int i = 0; i < 100 || Volatile.Read(ref reads) < 200; i++)
                        ExchangeFiles.ReplaceFile(path, contents[i % 2]);
                    Volatile.Write(ref done, true);
                });
                writer.Start();
                while (!Volatile.Read(ref done))
                {
                    byte[] seen = File.ReadAllBytes(path);
                    if (!seen.SequenceEqual(contents[0]) && !seen.SequenceEqual(contents[1])) torn++;
                    Interlocked.Increment(ref reads);
                }
                writer.Join();
                Check.Equal(0, torn, "torn reads of " + reads);
            });
        }

        public static void PokeTellsNoWindowAwayFromWindows()
        {
            if (Environment.OSVersion.Platform == PlatformID.Win32NT) return;
            Check.Equal(false, Exchange.Poke(), "Poke");
            Check.Equal(ReadNow.Result.NotWindows, ReadNow.Post(), "Post");
        }

        // The identity of a folder as the plug-in shows it on its window: the values
        // docs/protocol.md gives, computed apart from this code. A folder the file system
        // knows is known by its volume's serial number and its file index (read on Windows
        // only); one that cannot be opened, or any off Windows, by its normalised path.
        public static void FolderIdentityIsTheDocumentedHash()
        {
            Check.Equal(0xb8609c5b95c75a4bUL, ReadNow.FileSystemIdentity(0x1234ABCDu, 0x0001000200030004UL), "a volume and an index");
            Check.Equal(0x5467b0da1d106495UL, ReadNow.FileSystemIdentity(0, 0), "zeros");
            Check.Equal(0xc211c329aa646437UL, ReadNow.PathIdentity("c:\\x\\fenwa\\"), "the path's");
            Check.Equal(0xc211c329aa646437UL, ReadNow.FolderIdentity("c:\\x\\fenwa\\"), "a drive path");
            Check.Equal(0xc211c329aa646437UL, ReadNow.FolderIdentity("C:/X/Y/../Fenwa"), "another spelling");
            Check.Equal(0x5e067d128e13513fUL, ReadNow.FolderIdentity("\\\\srv\\Share\\x"), "a share");
            Check.Equal(0xec15e89d81b27a4cUL, ReadNow.FolderIdentity("C:\\.."), "a drive's root");
            Check.True(ReadNow.FolderIdentity("C:\\X\\Caf\u00e9") != ReadNow.FolderIdentity("C:\\X\\CAF\u00c9"),
                       "only ASCII letters fold");
        }

        // Which viewer message 1025 goes to.
        public static void PokeGoesToTheViewerThatHoldsTheFolder()
        {
            Check.Equal(-1, ReadNow.WindowToPoke(new ulong[0], 7), "no window");
            Check.Equal(2, ReadNow.WindowToPoke(new ulong[] { 0, 9, 7 }, 7), "the one holding the folder");
            Check.Equal(0, ReadNow.WindowToPoke(new ulong[] { 0, 9 }, 7), "none holds it: the first");
            Check.Equal(1, ReadNow.WindowToPoke(new ulong[] { 0, 9, 7 }, 0), "no folder: one that holds any");
            Check.Equal(0, ReadNow.WindowToPoke(new ulong[] { 0, 0 }, 0), "all off: the first");
        }

        public static void TheAssemblyCarriesTheProjectVersion()
        {
            string version = File.ReadAllLines(Path.Combine(TestRunner.Repo, "VERSION"))[0].Trim();
            Check.Equal(version, typeof(Exchange).Assembly.GetName().Version.ToString(3), "assembly version");
            string project = File.ReadAllText(Path.Combine(TestRunner.Repo, "peers", "dotnet", "Fenwa.Exchange", "Fenwa.Exchange.csproj"));
            Check.True(project.Contains("<Version>" + version + "</Version>"), "Fenwa.Exchange.csproj names " + version);
        }
    }
}
