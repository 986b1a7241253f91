"""The layer check (scripts/check_layers.py) against prepared listings: for
each rule a build tree's dependency listing (`ninja -t deps`) and the objects'
symbols (`nm -P -g`) that break it, which must be refused with the rule's
reason, and its twin, the same read or use from a place that may, which must
pass. The listings go through the same parsers as a real tree's."""
import importlib.util
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "../../scripts/check_layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

ROOT = "/repo"
BUILD = "/repo/build/native"


def unit(source, reads=(), defines=(), uses=()):
    return {"source": source, "reads": list(reads), "defines": list(defines), "uses": list(uses)}


def check(units):
    """The breaches the checker finds in a tree of these compiled files."""
    deps = []
    for i, u in enumerate(units):
        paths = [u["source"] if u["source"].startswith(("/", ".")) else f"{ROOT}/{u['source']}"] + u["reads"]
        deps.append(f"obj/{i}.o: #deps {len(paths)}, deps mtime 1700000000 (VALID)")
        deps += [f"    {p}" for p in paths]
        deps.append("")
    parsed = check_layers.parse_deps("\n".join(deps), ROOT, BUILD)
    compiled = []
    for i, u in enumerate(units):
        nm = "\n".join([f"{s} T 0000000000000000 0000000000000010" for s in u["defines"]] +
                       [f"{s} W 0000000000000000 0000000000000010" for s in u.get("weak", [])] +
                       [f"{s} U" for s in u["uses"]])
        source, reads = parsed[f"obj/{i}.o"]
        defined, used = check_layers.parse_nm(nm)
        compiled.append(check_layers.Compiled(f"obj/{i}.o", source, reads, defined, used))
    return check_layers.breaches(compiled)


FRM_FENWA = "frm_fenwa"
RESET = "_ZN8platform8headless5resetEv"
SYSTEM_HEADERS = ["/usr/include/c++/12/string", "/usr/include/stdio.h"]

# rule, the tree that breaks it, the twin that must pass, what the refusal says
ROWS = [
    ("upward include",
     [unit("framework/file_streams.cpp", ["/repo/framework/file_streams.h", "/repo/bridge/model_path.h"])],
     [unit("dll/entry.cpp", ["/repo/bridge/model_path.h"])],
     "the framework layer may not read bridge/model_path.h: a file of the bridge layer, above the framework layer"),
    ("upward include by a path relative to the including file",
     [unit("framework/paths.cpp", ["/repo/framework/../bridge/model_path.h"])],
     [unit("dll/entry.cpp", ["/repo/dll/../bridge/model_path.h"])],
     "may not read bridge/model_path.h"),
    ("upward include by a path relative to the build tree",
     [unit("host/viewer_functions.cpp", ["../../framework/plugin_base.h"])],
     [unit("bridge/plugin.cpp", ["../../framework/plugin_base.h"])],
     "the host layer may not read framework/plugin_base.h"),
    ("a file of the same rank's folder read by the layer below it",
     [unit("platform/file_api.cpp", ["/repo/host/viewer_records.h"])],
     [unit("host/viewer_functions.cpp", ["/repo/host/viewer_records.h", "/repo/platform/platform.h"])],
     "the platform layer may not read host/viewer_records.h"),
    ("a backend's private header",
     [unit("host/viewer_functions.cpp", ["/repo/platform/headless/headless_state.h"])],
     [unit("platform/headless/files.cpp", ["/repo/platform/headless/headless_state.h", "/repo/platform/platform.h"])],
     "a private file of the platform layer"),
    ("the tests' steering header in the product",
     [unit("dll/entry.cpp", ["/repo/tests/headless/headless_testing/headless.h"])],
     [unit("tests/unit/polling_window_test.cpp", ["/repo/tests/headless/headless_testing/headless.h",
                                                  "/repo/platform/headless/headless_state.h"])],
     "the tests' steering of the headless backend, which no layer may use"),
    ("a file outside the product",
     [unit("bridge/exchange_format.cpp", ["/repo/tools/fenwa-peer/fenwa_exchange.h"])],
     [unit("platform/headless/text.cpp", ["/repo/utf8/fenwa_utf8.h"] + SYSTEM_HEADERS)],
     "may not read tools/fenwa-peer/fenwa_exchange.h: a file outside the product"),
    ("upward extern",
     [unit("framework/plugin_base.cpp", uses=[FRM_FENWA]), unit("bridge/plugin.cpp", defines=[FRM_FENWA])],
     [unit("dll/entry.cpp", uses=[FRM_FENWA]), unit("bridge/plugin.cpp", defines=[FRM_FENWA])],
     "the framework layer may not use frm_fenwa, defined only by the bridge layer, above the framework layer"),
    ("the tests' steering linked into the product",
     [unit("dll/entry.cpp", uses=[RESET]), unit("tests/headless/headless.cpp", defines=[RESET])],
     [unit("tests/unit/host_entry_test.cpp", uses=[RESET]), unit("tests/headless/headless.cpp", defines=[RESET])],
     "may not use platform::headless::reset(), defined only by the tests' steering"),
]


@pytest.mark.parametrize("rule,breaking,twin,refusal", ROWS, ids=[row[0] for row in ROWS])
def test_each_rule_refuses_its_breach_and_passes_its_twin(rule, breaking, twin, refusal):
    found = check(breaking)
    assert len(found) == 1, found
    assert refusal in found[0]
    assert check(twin) == []


def test_symbols_of_the_system_own_layer_and_lower_layers_pass():
    file_api = "_ZN8platform8file_apiEv"
    inline = "_ZN8exchange14same_text_viewEv"
    tree = [
        unit("platform/file_api.cpp", defines=[file_api], uses=["fopen", "fread"]),
        unit("framework/file_streams.cpp", uses=[file_api, "fopen", "_ZTIi"]),
        # A function a higher layer's header defines inline is weak wherever
        # it is used; reading that header is what the check refuses.
        dict(unit("bridge/exchange_format.cpp"), weak=[inline]),
        unit("host/viewer_functions.cpp", uses=[inline]),
    ]
    assert check(tree) == []


def test_a_real_tree_listing_is_parsed_as_ninja_and_nm_print_it():
    deps = ("CMakeFiles/fenwa_framework.dir/framework/paths.cpp.o: #deps 3, deps mtime 1712 (VALID)\n"
            "    /repo/framework/paths.cpp\n"
            "    /repo/framework/paths.h\n"
            "    /usr/include/c++/12/string\n"
            "\n"
            "CMakeFiles/fenwa_bridge.dir/bridge/plugin.cpp.o: #deps 2, deps mtime 1713 (STALE)\n"
            "    ../../bridge/plugin.cpp\n"
            "    ../../bridge/plugin.h\n"
            "\n"
            "CMakeFiles/fenwa_host.dir/host/viewer_functions.cpp.o: #deps 3, deps mtime 1714 (VALID)\n"
            "    /usr/lib/llvm-14/lib/clang/14.0.6/share/asan_ignorelist.txt\n"   # clang with -fsanitize=address
            "    /repo/host/viewer_functions.cpp\n"
            "    /repo/host/viewer_functions.h\n")
    assert check_layers.parse_deps(deps, ROOT, BUILD) == {
        "CMakeFiles/fenwa_framework.dir/framework/paths.cpp.o":
            ("framework/paths.cpp", ["framework/paths.h", "/usr/include/c++/12/string"]),
        "CMakeFiles/fenwa_bridge.dir/bridge/plugin.cpp.o": ("bridge/plugin.cpp", ["bridge/plugin.h"]),
        "CMakeFiles/fenwa_host.dir/host/viewer_functions.cpp.o":
            ("host/viewer_functions.cpp", ["host/viewer_functions.h"]),
    }
    nm = ("frm_fenwa B 0000000000000000 0000000000000008\n"
          "_ZN6Plugin8on_clickEi T 0000000000000040 0000000000000020\n"
          "_ZNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEED1Ev W 0000000000000000 0000000000000010\n"
          "_ZTV6Plugin V 0000000000000000 0000000000000030\n"
          "_ZGVZ4mainE1x u 0000000000000000 0000000000000008\n"
          "_ZN8platform8file_apiEv U\n"
          "fopen U\n")
    defined, used = check_layers.parse_nm(nm)
    assert defined == {"frm_fenwa", "_ZN6Plugin8on_clickEi"}
    assert used == {"_ZN8platform8file_apiEv", "fopen"}


def test_a_path_through_a_link_is_the_file_it_reaches(tmp_path):
    root = tmp_path / "repo"
    (root / "bridge").mkdir(parents=True)
    (root / "bridge" / "model_path.h").write_text("")
    (root / "framework").mkdir()
    (root / "framework" / "alias.h").symlink_to(root / "bridge" / "model_path.h")
    assert check_layers.relative_to(str(root), "framework/alias.h", str(root)) == "bridge/model_path.h"
