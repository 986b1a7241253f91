// One step of the external application, done natively with the C# peer
// (Fenwa.Exchange.dll), for the end-to-end test beside the viewer under Wine.
// usage: mono fenwa-e2e-dotnet-peer.exe FOLDER select GUID... | model PATH | write-model PATH | read
// Prints one JSON object: {"due": .., "answered": ..} after a request (write-model
// does not wait: "answered" is false), or
// {"model": .., "selection": [..], "properties": [[name, value], ..], "poked": ..}.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;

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

    static int Main(string[] args)
    {
        string folder = args[0], step = args[1];
        var rest = args.Skip(2).ToList();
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
                          ", \"properties\": " + (properties == null ? "null" :
                              "[" + string.Join(", ", properties.Select(p => "[" + Json(p.Key) + ", " + Json(p.Value) + "]")) + "]") +
                          ", \"poked\": " + (Fenwa.Exchange.Poke() ? "true" : "false") + "}");
        return 0;
    }
}
