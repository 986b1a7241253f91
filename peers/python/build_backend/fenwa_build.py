"""A PEP 517 build backend for the fenwa_exchange package, standard library only.

It writes a pure-Python wheel of the package folder and an sdist of this
folder, with the name, version and summary taken from pyproject.toml.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

_HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "fenwa_exchange"


def _project():
    with open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("[project]", 1)[1].split("\n[", 1)[0]
    fields = dict(re.findall(r'^(name|version|description|requires-python) = "([^"]*)"', section, re.M))
    return fields["name"], fields["version"], fields.get("description", ""), fields.get("requires-python", "")


def _metadata():
    name, version, summary, python = _project()
    readme = ""
    readme_path = os.path.join(_HERE, "README.md")
    if os.path.exists(readme_path):
        with open(readme_path, encoding="utf-8") as f:
            readme = f.read()
    lines = ["Metadata-Version: 2.1", "Name: " + name, "Version: " + version, "Summary: " + summary]
    if python:
        lines.append("Requires-Python: " + python)
    if readme:
        lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme


def _dist_name():
    name, version, _, _ = _project()
    return name.replace("-", "_"), version


def _package_files():
    folder = os.path.join(_HERE, _PACKAGE)
    return sorted(n for n in os.listdir(folder) if n.endswith(".py"))


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (arcname, digest, len(data))


def _write_wheel(wheel_directory, files):
    dist, version = _dist_name()
    info = "%s-%s.dist-info" % (dist, version)
    files = list(files) + [
        (info + "/METADATA", _metadata().encode("utf-8")),
        (info + "/WHEEL", b"Wheel-Version: 1.0\nGenerator: fenwa_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"),
    ]
    record = "\n".join(_record_line(n, d) for n, d in files) + "\n%s/RECORD,,\n" % info
    wheel_name = "%s-%s-py3-none-any.whl" % (dist, version)
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files + [(info + "/RECORD", record.encode("utf-8"))]:
            wheel.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = []
    for name in _package_files():
        with open(os.path.join(_HERE, _PACKAGE, name), "rb") as f:
            files.append(("%s/%s" % (_PACKAGE, name), f.read()))
    return _write_wheel(wheel_directory, files)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A .pth file puts this folder on sys.path: edits take effect at once.
    dist, _ = _dist_name()
    return _write_wheel(wheel_directory, [("%s.pth" % dist, (_HERE + "\n").encode("utf-8"))])


def build_sdist(sdist_directory, config_settings=None):
    dist, version = _dist_name()
    root = "%s-%s" % (dist, version)
    members = ["pyproject.toml", "README.md", "build_backend/fenwa_build.py"]
    members += ["%s/%s" % (_PACKAGE, n) for n in _package_files()]
    pkg_info = _metadata().encode("utf-8")
    name = root + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for member in members:
            path = os.path.join(_HERE, member)
            if os.path.exists(path):
                tar.add(path, arcname=root + "/" + member)
        entry = tarfile.TarInfo(root + "/PKG-INFO")
        entry.size = len(pkg_info)
        tar.addfile(entry, io.BytesIO(pkg_info))
    return name
