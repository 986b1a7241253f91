// Following the exchange folder: each change of the three files as it comes.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;

namespace Fenwa
{
    /// <summary>One exchange file changed, or (at the start of a watch) as it is.</summary>
    public sealed class Change : IEquatable<Change>
    {
        /// <summary>A change of the file `name` to `value`.</summary>
        public Change(string name, object value)
        {
            Name = name;
            Value = value;
        }

        /// <summary>File.fenwa, GUID.fenwa or Properties.fenwa.</summary>
        public string Name { get; }

        /// <summary>The new value as ReadModel (a string), ReadSelection (an
        /// IReadOnlyList&lt;string&gt;) or ReadProperties (an
        /// IReadOnlyList&lt;KeyValuePair&lt;string, string&gt;&gt;) give it; null when the
        /// file is missing.</summary>
        public object Value { get; }

        /// <summary>The same file with the same value.</summary>
        public bool Equals(Change other)
        {
            return other != null && Name == other.Name && SameValue(Value, other.Value);
        }

        /// <summary>The same file with the same value.</summary>
        public override bool Equals(object other)
        {
            return Equals(other as Change);
        }

        /// <summary>By the file's name.</summary>
        public override int GetHashCode()
        {
            return Name == null ? 0 : Name.GetHashCode();
        }

        /// <summary>"NAME: VALUE", for people.</summary>
        public override string ToString()
        {
            var items = Value as System.Collections.IEnumerable;
            return Name + ": " + (Value == null ? "(missing)" : Value is string || items == null ? Value.ToString()
                                  : "[" + string.Join(", ", items.Cast<object>()) + "]");
        }

        internal static bool SameValue(object a, object b)
        {
            if (a == null || b == null) return a == null && b == null;
            if (a is string || b is string) return Equals(a, b);
            var x = a as System.Collections.IEnumerable;
            var y = b as System.Collections.IEnumerable;
            return x != null && y != null && x.Cast<object>().SequenceEqual(y.Cast<object>());
        }
    }

    public static partial class Exchange
    {
        static readonly string[] WatchedFiles = { ModelFile, SelectionFile, PropertiesFile };

        static object ValueOf(string name, byte[] data)
        {
            if (data == null) return null;
            string text = Codec.Decode(data);
            if (name == ModelFile) return Codec.ModelFromText(text);
            if (name == SelectionFile) return Codec.SelectionFromText(text);
            return Codec.PropertiesFromText(text);
        }

        // One read, maybe in the middle of a write: enough to see that something changed.
        static object Glimpse(string folder, string name)
        {
            return ValueOf(name, ExchangeFiles.ReadBytes(FileIn(folder, name)));
        }

        // The file once it has settled; false while it keeps changing.
        static bool Settled(string folder, string name, out object value)
        {
            byte[] data;
            bool settled = ExchangeFiles.TryReadSettled(FileIn(folder, name), ExchangeFiles.Settle, out data);
            value = settled ? ValueOf(name, data) : null;
            return settled;
        }

        /// <summary>Each change of the three files, checking every `interval`. Changes are told
        /// by decoded content: a rewrite with the same content (the plug-in's echo, another
        /// mark, CR LF in place of LF) is no change. A file that looks changed is read again
        /// until it has settled (ExchangeFiles.Settle), so that a file caught in the middle of
        /// the plug-in's write, empty or cut short, is never told. With `initial` the three files as they
        /// are come first, one Change each. The sequence ends when `stop` is cancelled, after
        /// `timeout` (none: never), or when the caller stops enumerating. Enumerating throws
        /// ExchangeFolderNotFoundException, or an IOException when a file cannot be
        /// read.</summary>
        public static IEnumerable<Change> Watch(string folder, TimeSpan interval,
                                                CancellationToken stop = default(CancellationToken),
                                                TimeSpan? timeout = null, bool initial = false)
        {
            RequireFolderArgument(folder);
            if (interval <= TimeSpan.Zero) throw new ArgumentOutOfRangeException(nameof(interval), "must be above zero");
            if (timeout < TimeSpan.Zero) throw new ArgumentOutOfRangeException(nameof(timeout), "cannot be negative");
            return Watching(folder, interval, stop, timeout, initial);
        }

        static IEnumerable<Change> Watching(string folder, TimeSpan interval, CancellationToken stop,
                                            TimeSpan? timeout, bool initial)
        {
            var clock = Stopwatch.StartNew();
            var last = new object[WatchedFiles.Length];
            for (int i = 0; i < WatchedFiles.Length; i++)
                while (!Settled(folder, WatchedFiles[i], out last[i])) { }
            if (initial)
                for (int i = 0; i < WatchedFiles.Length; i++) yield return new Change(WatchedFiles[i], last[i]);
            for (;;)
            {
                TimeSpan pause = timeout.HasValue && timeout.Value - clock.Elapsed < interval
                               ? timeout.Value - clock.Elapsed : interval;
                if (pause < TimeSpan.Zero) pause = TimeSpan.Zero;
                if (stop.CanBeCanceled ? stop.WaitHandle.WaitOne(pause) : Sleep(pause)) yield break;
                for (int i = 0; i < WatchedFiles.Length; i++)
                {
                    if (Change.SameValue(Glimpse(folder, WatchedFiles[i]), last[i])) continue;
                    object now;
                    if (!Settled(folder, WatchedFiles[i], out now) || Change.SameValue(now, last[i])) continue;
                    last[i] = now;
                    yield return new Change(WatchedFiles[i], now);
                }
                if (timeout.HasValue && clock.Elapsed >= timeout.Value) yield break;
            }
        }

        static bool Sleep(TimeSpan pause)
        {
            Thread.Sleep(pause);
            return false;
        }
    }
}
