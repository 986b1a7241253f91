// A small test runner, so that the tests need nothing beyond Mono: every
// public static method of a class whose name ends in "Tests" is a test.
// usage: Fenwa.Exchange.Tests.exe REPO_FOLDER
using System;
using System.Linq;
using System.Reflection;

namespace Fenwa.Tests
{
    public class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message) { }
    }

    public static class Check
    {
        public static void True(bool condition, string what)
        {
            if (!condition) throw new CheckFailed(what);
        }

        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!Equals(expected, actual))
                throw new CheckFailed(what + ": expected " + Show(expected) + ", got " + Show(actual));
        }

        public static void Sequence<T>(System.Collections.Generic.IEnumerable<T> expected,
                                       System.Collections.Generic.IEnumerable<T> actual, string what)
        {
            if (expected == null || actual == null)
            {
                if (expected != null || actual != null)
                    throw new CheckFailed(what + ": expected " + Show(expected) + ", got " + Show(actual));
                return;
            }
            if (!expected.SequenceEqual(actual))
                throw new CheckFailed(what + ": expected [" + string.Join(", ", expected.Select(x => Show(x))) +
                                      "], got [" + string.Join(", ", actual.Select(x => Show(x))) + "]");
        }

        public static void Throws<E>(Action action, string what) where E : Exception
        {
            Caught<E>(action, what);
        }

        // The exception of type E that `action` throws.
        public static E Caught<E>(Action action, string what) where E : Exception
        {
            try { action(); }
            catch (E e) { return e; }
            throw new CheckFailed(what + ": no " + typeof(E).Name);
        }

        // Texts with their controls and non-ASCII units visible.
        public static string Show(object value)
        {
            if (value == null) return "null";
            string text = value.ToString();
            return "\"" + string.Concat(text.Select(c => c < ' ' || c > '~' ? "\\u" + ((int)c).ToString("x4") : c.ToString())) + "\"";
        }
    }

    public static class TestRunner
    {
        public static string Repo;

        public static int Main(string[] args)
        {
            if (args.Length != 1)
            {
                Console.Error.WriteLine("usage: Fenwa.Exchange.Tests.exe REPO_FOLDER");
                return 64;
            }
            Repo = args[0];
            int passed = 0, failed = 0;
            var tests = Assembly.GetExecutingAssembly().GetTypes()
                .Where(t => t.Name.EndsWith("Tests", StringComparison.Ordinal))
                .SelectMany(t => t.GetMethods(BindingFlags.Public | BindingFlags.Static))
                .OrderBy(m => m.DeclaringType.Name + "." + m.Name, StringComparer.Ordinal);
            foreach (MethodInfo test in tests)
            {
                string name = test.DeclaringType.Name + "." + test.Name;
                try
                {
                    test.Invoke(null, null);
                    passed++;
                    Console.WriteLine("PASS " + name);
                }
                catch (TargetInvocationException e)
                {
                    failed++;
                    Console.WriteLine("FAIL " + name + ": " + e.InnerException.Message);
                    if (!(e.InnerException is CheckFailed)) Console.WriteLine(e.InnerException);
                }
            }
            Console.WriteLine(passed + " passed, " + failed + " failed");
            return failed == 0 && passed > 0 ? 0 : 1;
        }
    }
}
