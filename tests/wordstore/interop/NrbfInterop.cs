// Reads and writes word-list files with the .NET runtime's own BinaryFormatter (Mono), so the tests can
// check our NRBF codec against an independent implementation.
//   NrbfInterop read FILE                         -> "version V" then one word per line (UTF-8)
//   NrbfInterop write FILE WORDS CAPACITY          -> WORDS: a UTF-8 file, first line the version, then words
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[assembly: AssemblyVersion("1.0.0.0")]

namespace Brenvo.OfflineDatabase {

[Serializable]
public class WordsHolder {
    public string version;
    public List<string> words;
}

public static class NrbfInterop {
    public static int Main(string[] args) {
        var utf8 = new UTF8Encoding(false);
        if (args.Length == 2 && args[0] == "read") {
            WordsHolder holder;
            using (var stream = File.OpenRead(args[1])) {
                holder = (WordsHolder)new BinaryFormatter().Deserialize(stream);
            }
            var output = new StringBuilder();
            output.Append("version ").Append(holder.version).Append('\n');
            foreach (var word in holder.words) output.Append(word).Append('\n');
            using (var stdout = Console.OpenStandardOutput()) {
                var bytes = utf8.GetBytes(output.ToString());
                stdout.Write(bytes, 0, bytes.Length);
            }
            return 0;
        }
        if (args.Length == 4 && args[0] == "write") {
            var lines = File.ReadAllText(args[2], utf8).Split('\n');
            var words = new List<string>(int.Parse(args[3]));
            for (int i = 1; i < lines.Length; ++i) {
                if (lines[i].Length > 0) words.Add(lines[i]);
            }
            var holder = new WordsHolder { version = lines[0], words = words };
            using (var stream = File.Create(args[1])) {
                new BinaryFormatter().Serialize(stream, holder);
            }
            return 0;
        }
        Console.Error.WriteLine("usage: NrbfInterop read FILE | write FILE WORDS CAPACITY");
        return 2;
    }
}

}
