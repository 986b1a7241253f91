// Waiting for the plug-in's answer to a request, told by its files changing
// after the request, never by removing one; and following the folder.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;

namespace Fenwa.Tests
{
    public static class AnswerTests
    {
        const string G1 = "0Kk7FTOJr3ye0dqfNNr2Av", G2 = "1hOSvn6df7F8_7GcBWlR72", G3 = "2O2Fr$t4X7Zf8NOew3FLOH";

        static byte[] Utf16(string text)
        {
            return ExchangeTests.Utf16(text);
        }

        static void InFolder(Action<string> test)
        {
            ExchangeTests.InFolder(test);
        }

        // As the plug-in writes: in place. With `sameTime` the file keeps its old
        // time, as on a file system that keeps times coarsely (2 s on FAT).
        static void PluginWrites(string path, byte[] data, bool sameTime)
        {
            DateTime written = File.GetLastWriteTimeUtc(path);
            File.WriteAllBytes(path, data);
            File.SetLastWriteTimeUtc(path, sameTime ? written : written.AddSeconds(2));
        }

        public static void TheAnswerIsToldByContentOrTimeOfEitherFile()
        {
            var cases = new[]
            {
                Tuple.Create("nothing written: a request the plug-in ignores", (string)null, (byte[])null, false, false),
                Tuple.Create("other properties", Exchange.PropertiesFile, Utf16("B = 2"), false, true),
                Tuple.Create("other properties, the same time", Exchange.PropertiesFile, Utf16("B = 2"), true, true),
                Tuple.Create("the same properties again", Exchange.PropertiesFile, Utf16("A = 1"), false, true),
                Tuple.Create("created, being filled", Exchange.PropertiesFile, new byte[0], true, true),
                Tuple.Create("the list echoed, the same bytes", Exchange.SelectionFile, Utf16(G2), false, true),
                Tuple.Create("the user's list", Exchange.SelectionFile, Utf16(G3 + "\n" + G1), true, true),
                Tuple.Create("the same bytes at the same time: not to be told", Exchange.PropertiesFile, Utf16("A = 1"), true, false),
            };
            foreach (var c in cases)
                InFolder(folder =>
                {
                    File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), Utf16(G1));
                    File.WriteAllBytes(Path.Combine(folder, Exchange.PropertiesFile), Utf16("A = 1"));
                    // A time in whole seconds, which setting it again keeps exactly (Mono sets microseconds).
                    File.SetLastWriteTimeUtc(Path.Combine(folder, Exchange.PropertiesFile), new DateTime(2024, 1, 2, 3, 4, 5, DateTimeKind.Utc));
                    Check.Equal(true, Exchange.WriteSelection(folder, new[] { G2 }), c.Item1 + ": due");
                    if (c.Item2 != null) PluginWrites(Path.Combine(folder, c.Item2), c.Item3, c.Item4);
                    TimeSpan timeout = c.Item5 ? TimeSpan.FromSeconds(60) : TimeSpan.FromMilliseconds(300);
                    Check.Equal(c.Item5, Exchange.WaitForAnswer(folder, timeout, TimeSpan.FromMilliseconds(50)), c.Item1);
                });
        }

        public static void AnIgnoredRequestTimesOutAndDestroysNothing()
        {
            InFolder(folder =>
            {
                string answer = Path.Combine(folder, Exchange.PropertiesFile);
                File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), Utf16(G1));
                File.WriteAllBytes(answer, Utf16("Name = Wall 01"));
                Check.Equal(false, Exchange.WriteSelection(folder, new[] { G1 }), "the list it has");
                Check.Equal(false, Exchange.WaitForAnswer(folder, TimeSpan.FromMilliseconds(300)), "no answer to it");
                Check.Equal(true, Exchange.WriteModel(folder, "C:\\open.ifc"), "the model it has open, say");
                Check.Equal(false, Exchange.WaitForAnswer(folder, TimeSpan.FromMilliseconds(300)), "no answer to it");
                Check.Sequence(Utf16("Name = Wall 01"), File.ReadAllBytes(answer), "the last answer");
            });
        }

        public static void AnAnswerCountsOnlyOnceItHasSettled()
        {
            InFolder(folder =>
            {
                string answer = Path.Combine(folder, Exchange.PropertiesFile);
                File.WriteAllBytes(answer, Utf16("A = 1"));
                Exchange.WriteSelection(folder, new[] { G1 });
                File.WriteAllBytes(answer, Utf16("Name = Wall 01"));
                Check.Equal(false, Exchange.WaitForAnswer(folder, TimeSpan.FromMilliseconds(200), TimeSpan.FromSeconds(60)), "not settled by then");
                Check.Equal(true, Exchange.WaitForAnswer(folder, TimeSpan.FromSeconds(60), TimeSpan.FromMilliseconds(50)), "settled");
            });
        }

        public static void WithoutARequestItWaitsForTheNextWrite()
        {
            InFolder(folder =>
            {
                string answer = Path.Combine(folder, Exchange.PropertiesFile);
                File.WriteAllBytes(answer, Utf16("A = 1"));
                Check.Equal(false, Exchange.WaitForAnswer(folder, TimeSpan.FromMilliseconds(200)), "nothing written");
                bool seen = false;
                var plugin = new Thread(() =>
                {
                    // It answers the user's clicks now and then, until it is seen.
                    for (int i = 0; !Volatile.Read(ref seen); i++)
                    {
                        Thread.Sleep(200);
                        File.WriteAllBytes(answer, Utf16("N = " + i));
                    }
                });
                plugin.Start();
                bool answered = Exchange.WaitForAnswer(folder, TimeSpan.FromSeconds(60), TimeSpan.FromMilliseconds(50));
                Volatile.Write(ref seen, true);
                plugin.Join();
                Check.Equal(true, answered, "the next write");
                Check.Equal("N", Exchange.ReadProperties(folder)[0].Key, "its properties");
            });
        }

        public static void WatchStartsWithTheFilesAsTheyAreAndTellsChangesByDecodedContent()
        {
            InFolder(folder =>
            {
                File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), Utf16(G1));
                using (var changes = Exchange.Watch(folder, TimeSpan.FromMilliseconds(10), initial: true).GetEnumerator())
                {
                    Func<Change> next = () => { Check.True(changes.MoveNext(), "a change"); return changes.Current; };
                    // The sequence looks at the files only when asked: each step is made
                    // before the change it causes is asked for.
                    Check.Equal(new Change(Exchange.ModelFile, null), next(), "as it is");
                    Check.Equal(new Change(Exchange.SelectionFile, new[] { G1 }), next(), "as it is");
                    Check.Equal(new Change(Exchange.PropertiesFile, null), next(), "as it is");
                    File.WriteAllBytes(Path.Combine(folder, Exchange.SelectionFile), new byte[] { 0xFF, 0xFE }.Concat(Utf16(G1 + "\r\n")).ToArray());
                    Exchange.WriteSelection(folder, new[] { G1, G2 });
                    Check.Equal(new Change(Exchange.SelectionFile, new[] { G1, G2 }), next(), "only the real change");
                    Exchange.WriteModel(folder, "C:\\M.ifc");
                    Check.Equal(new Change(Exchange.ModelFile, "C:\\M.ifc"), next(), "model");
                    File.WriteAllBytes(Path.Combine(folder, Exchange.PropertiesFile), Utf16("A = 1\nB = x\\ny"));
                    Check.Equal(new Change(Exchange.PropertiesFile, new[] { new KeyValuePair<string, string>("A", "1"),
                                                                            new KeyValuePair<string, string>("B", "x\ny") }),
                                next(), "properties");
                    File.Delete(Path.Combine(folder, Exchange.SelectionFile));
                    Check.Equal(new Change(Exchange.SelectionFile, null), next(), "removed");
                }
            });
        }

        public static void WatchEndsAfterItsTimeoutOrWhenStopped()
        {
            InFolder(folder =>
            {
                Check.Equal(0, Exchange.Watch(folder, TimeSpan.FromMilliseconds(10), timeout: TimeSpan.FromMilliseconds(200)).Count(), "timeout");
                Check.Equal(3, Exchange.Watch(folder, TimeSpan.FromMilliseconds(10), timeout: TimeSpan.Zero, initial: true).Count(), "the files as they are");
                using (var stop = new CancellationTokenSource())
                {
                    stop.Cancel();
                    Check.Equal(0, Exchange.Watch(folder, TimeSpan.FromSeconds(60), stop.Token).Count(), "stopped at once, not after 60 s");
                }
                using (var stop = new CancellationTokenSource())
                {
                    var seen = new List<Change>();
                    var changes = Exchange.Watch(folder, TimeSpan.FromMilliseconds(10), stop.Token, initial: true).GetEnumerator();
                    for (int i = 0; i < 3; i++) changes.MoveNext();   // its first look is taken
                    var follower = new Thread(() => { while (changes.MoveNext()) lock (seen) seen.Add(changes.Current); });
                    follower.Start();
                    Exchange.WriteSelection(folder, new[] { G1 });
                    var clock = System.Diagnostics.Stopwatch.StartNew();
                    while (clock.Elapsed < TimeSpan.FromSeconds(60)) { lock (seen) if (seen.Count > 0) break; Thread.Sleep(10); }
                    stop.Cancel();
                    Check.True(follower.Join(TimeSpan.FromSeconds(60)), "the watch ended when stopped");
                    Check.Sequence(new[] { new Change(Exchange.SelectionFile, new[] { G1 }) }, seen, "seen before it stopped");
                }
            });
        }
    }
}
