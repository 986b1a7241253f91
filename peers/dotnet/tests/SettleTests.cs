// Reads hand a file over only once the plug-in has finished writing it.
using System;
using System.Collections.Generic;
using System.IO;

namespace Fenwa.Tests
{
    public static class SettleTests
    {
        static readonly byte[] Whole = Codec.Encode("Name = Wall 01\nNote = a long value");

        static byte[] Part(int length)
        {
            var part = new byte[length];
            Array.Copy(Whole, part, length);
            return part;
        }

        static Action<string> Write(byte[] data)
        {
            return path => File.WriteAllBytes(path, data);
        }

        static void Touch(string path)
        {
            File.SetLastWriteTimeUtc(path, File.GetLastWriteTimeUtc(path).AddSeconds(1));
        }

        // The plug-in writing Properties.fenwa in place, one step at each pause of a settled
        // read: what the read hands over, and after how many pauses. Nothing runs between the
        // two reads of a pause but the writer's step, so no case hangs on the machine's speed.
        sealed class Case
        {
            public string What;
            public byte[] AtStart;               // null: no file
            public Action<string>[] Steps;       // one per pause
            public byte[] HandedOver;
            public int Pauses;
        }

        public static void AReadHandsOverAFileOnlyOnceTheWriterHasFinishedIt()
        {
            var cases = new[]
            {
                new Case { What = "caught emptied, then filled", AtStart = new byte[0],
                           Steps = new[] { Write(Whole) }, HandedOver = Whole, Pauses = 2 },
                new Case { What = "caught cut short at a whole unit, then filled", AtStart = Part(14),
                           Steps = new[] { Write(Whole) }, HandedOver = Whole, Pauses = 2 },
                new Case { What = "created empty before the properties were asked for, then filled", AtStart = null,
                           Steps = new[] { Write(new byte[0]), Write(Whole) }, HandedOver = Whole, Pauses = 3 },
                new Case { What = "filled twice in a row", AtStart = new byte[0],
                           Steps = new[] { Write(Part(10)), Write(Whole) }, HandedOver = Whole, Pauses = 3 },
                new Case { What = "finished already", AtStart = Whole, Steps = new Action<string>[0],
                           HandedOver = Whole, Pauses = 1 },
                new Case { What = "written again with the same bytes", AtStart = Whole, Steps = new Action<string>[] { Touch },
                           HandedOver = Whole, Pauses = 2 },
                new Case { What = "never there", AtStart = null, Steps = new Action<string>[0],
                           HandedOver = null, Pauses = 1 },
                new Case { What = "removed", AtStart = Whole, Steps = new Action<string>[] { File.Delete },
                           HandedOver = null, Pauses = 2 },
                new Case { What = "an empty file that stays empty (an object without properties)", AtStart = new byte[0],
                           Steps = new Action<string>[0], HandedOver = new byte[0], Pauses = 1 },
            };
            foreach (Case c in cases)
                ExchangeTests.InFolder(folder =>
                {
                    string path = Path.Combine(folder, Exchange.PropertiesFile);
                    if (c.AtStart != null) File.WriteAllBytes(path, c.AtStart);
                    int pauses = 0;
                    byte[] data;
                    bool settled = ExchangeFiles.TryReadSettled(path, TimeSpan.FromHours(1), () =>
                    {
                        if (pauses < c.Steps.Length) c.Steps[pauses](path);
                        pauses++;
                    }, out data);
                    Check.True(settled, c.What + ": settled");
                    Check.Sequence(c.HandedOver, data, c.What);
                    Check.Equal(c.Pauses, pauses, c.What + ": pauses");
                });
        }

        public static void AFileThatKeepsChangingIsNotHandedOver()
        {
            ExchangeTests.InFolder(folder =>
            {
                string path = Path.Combine(folder, Exchange.SelectionFile);
                File.WriteAllBytes(path, new byte[0]);
                int pauses = 0;
                byte[] data;
                bool settled = ExchangeFiles.TryReadSettled(path, TimeSpan.Zero,
                                                            () => File.WriteAllBytes(path, new byte[2 * ++pauses]), out data);
                Check.True(!settled, "not settled");
                Check.Equal(1, pauses, "pauses");
            });
        }
    }
}
