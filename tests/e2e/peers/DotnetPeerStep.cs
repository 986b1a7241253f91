// One step of the external application, done natively with the C# peer
// (Fenwa.Exchange.dll), for the end-to-end test beside the viewer under Wine.
// usage: mono fenwa-e2e-dotnet-peer.exe FOLDER select GUID... | model PATH | write-model PATH | read
//                                      | watch MS | reads
// Prints one JSON object: {"due": .., "answered": ..} after a request (write-model
// does not wait: "answered" is false), or
// {"model": .., "selection": [..], "properties": [[name, value], ..], "poked": ..}.
// `watch MS` prints {"file": NAME, "value": ..} for each file as it is, then for
// each change that Watch tells, polling every MS milliseconds; `reads` prints
// {"selection": [..]} and {"properties": [..]} for one ReadSelection and one
// ReadProperties after the other. Both go on until standard input ends.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;

static class DotnetPeerStep
{
    static string Json(string text)
    {
        if (text == null) return "null";
        var json = new StringBuilder("\"");
        foreach (char c in text)
        {
            if (c == '"' || c == '\\') json.Append('\\').Append(c);
            else if (c < ' ' || c > '~') json.Append("\\u").Append(((int)c).ToString("x4"));
            else json.Append(c);
        }
        return json.Append('"').ToString();
    }

    static string Json(IEnumerable<string> texts)
    {
        return texts == null ? "null" : "[" + string.Join(", ", texts.Select(t => Json(t))) + "]";
    }

    static string Json(IReadOnlyList<KeyValuePair<string, string>> properties)
    {
        return properties == null ? "null"
             : "[" + string.Join(", ", properties.Select(p => "[" + Json(p.Key) + ", " + Json(p.Value) + "]")) + "]";
    }

    static string JsonValue(object value)
    {
        if (value is string) return Json((string)value);
        if (value is IReadOnlyList<string>) return Json((IReadOnlyList<string>)value);
        return Json(value as IReadOnlyList<KeyValuePair<string, string>>);
    }

    // Until standard input ends.
    static CancellationToken UntilInputEnds()
    {
        var stop = new CancellationTokenSource();
        new Thread(() => { Console.In.ReadToEnd(); stop.Cancel(); }) { IsBackground = true }.Start();
        return stop.Token;
    }

    static void Say(string line)
    {
        lock (Console.Out)
        {
            Console.WriteLine(line);
            Console.Out.Flush();
        }
    }

    static int Main(string[] args)
    {
        string folder = args[0], step = args[1];
        var rest = args.Skip(2).ToList();
        if (step == "watch")
        {
            var interval = TimeSpan.FromMilliseconds(int.Parse(rest[0]));
            foreach (var change in Fenwa.Exchange.Watch(folder, interval, UntilInputEnds(), null, true))
                Say("{\"file\": " + Json(change.Name) + ", \"value\": " + JsonValue(change.Value) + "}");
            return 0;
        }
        if (step == "reads")
        {
            var stop = UntilInputEnds();
            while (!stop.IsCancellationRequested)
            {
                Say("{\"selection\": " + Json(Fenwa.Exchange.ReadSelection(folder)) + "}");
                Say("{\"properties\": " + Json(Fenwa.Exchange.ReadProperties(folder)) + "}");
            }
            return 0;
        }
        if (step == "select" || step == "model" || step == "write-model")
        {
            bool due = step == "select" ? Fenwa.Exchange.WriteSelection(folder, rest)
                                        : Fenwa.Exchange.WriteModel(folder, rest[0]);
            // No message 1025 from outside Wine: the plug-in's one-second timer answers.
            bool answered = due && step != "write-model" && Fenwa.Exchange.WaitForAnswer(folder, TimeSpan.FromSeconds(60));
            Console.WriteLine("{\"due\": " + (due ? "true" : "false") + ", \"answered\": " + (answered ? "true" : "false") + "}");
            return 0;
        }
        var properties = Fenwa.Exchange.ReadProperties(folder);
        Console.WriteLine("{\"model\": " + Json(Fenwa.Exchange.ReadModel(folder)) +
                          ", \"selection\": " + Json(Fenwa.Exchange.ReadSelection(folder)) +
                          ", \"properties\": " + Json(properties) +
                          ", \"poked\": " + (Fenwa.Exchange.Poke() ? "true" : "false") + "}");
        return 0;
    }
}
