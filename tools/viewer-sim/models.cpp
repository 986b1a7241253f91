/*
 * Supplies Model objects to the simulated viewer. A path that names a script-defined model in the
 * viewer's defined_models map gets that model. Otherwise the IFC file is read through the
 * project's IFC reader and converted into the simulator's Model types, then cached by path until
 * forget_ifc_files clears the cache. A build without the reader (FENWA_SIM_HAS_IFC false) still
 * checks that the file exists, then reports that the reader is missing.
 */
#include "tools/viewer-sim/models.h"

#include "tools/viewer-sim/text.h"

#include <windows.h>

#include <map>

#if FENWA_SIM_HAS_IFC
#include "tools/ifc/ifc_model.h"
#endif

namespace sim {

namespace {

#if FENWA_SIM_HAS_IFC
// The IFC reader takes a narrow path, so the path is converted to the system ANSI code page.
std::string ansi_path(const std::u16string& path)
{
    std::wstring wide = to_wide(path);
    // With the input length -1, the size returned counts the terminating null.
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(), size, nullptr, nullptr);
    // Drops the null that the size counted. When the size query fails, the buffer still holds one
    // character, so the resize cannot underflow.
    out.resize(out.size() - 1);
    return out;
}

std::shared_ptr<Model> convert(const ifc::Model& source, const std::u16string& path)
{
    auto model = std::make_shared<Model>();
    model->path = path;
    for (const ifc::PropertySet& set : source.property_sets) {
        PropertySetData data;
        data.name = set.name;
        for (const ifc::Property& property : set.properties) {
            PropertyData p;
            p.name = property.name;
            p.type = static_cast<std::uint32_t>(property.kind);
            // Text and unshown kinds carry the value's text, numbers their number.
            p.value_is_text = p.type == 0 || p.type > 3;
            // Both text and number are copied whatever the kind; value_is_text only says which one
            // applies.
            p.text = property.text;
            p.number = property.number;
            data.properties.push_back(std::move(p));
        }
        model->property_sets.push_back(std::move(data));
    }
    for (const ifc::Object& object : source.objects) {
        ObjectData data;
        // An empty GUID string means the object has no GUID. Code that looks for GUIDs, such as
        // the measure command, tests has_guid.
        data.has_guid = !object.guid.empty();
        data.guid = object.guid;
        data.guid16 = utf8_to_utf16(object.guid);
        data.name = utf16_to_utf8(object.name);
        data.entity = object.entity;
        data.property_sets = object.property_sets;
        model->objects.push_back(std::move(data));
    }
    return model;
}
#endif

}  // namespace

bool ifc_reader_available()
{
#if FENWA_SIM_HAS_IFC
    return true;
#else
    return false;
#endif
}

namespace {
std::map<std::u16string, std::shared_ptr<Model>>& ifc_file_cache()
{
    // A function-local static, made on first use and shared by every call for the whole run.
    static std::map<std::u16string, std::shared_ptr<Model>> cache;
    return cache;
}
}  // namespace

void forget_ifc_files() { ifc_file_cache().clear(); }

std::shared_ptr<Model> read_ifc_file(const std::u16string& path, std::string& error)
{
    auto& cache = ifc_file_cache();
    // A cached model is returned without looking at the file again, even if it has since changed
    // or gone, until forget_ifc_files clears the cache.
    if (auto found = cache.find(path); found != cache.end())
        return found->second;
    DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    // A folder at the path counts as no file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "no such file";
        return nullptr;
    }
#if FENWA_SIM_HAS_IFC
    try {
        // Only a successful read is cached, so a file that fails is read again at every call. Its
        // exception text is passed on through error.
        auto model = convert(ifc::read_model(ansi_path(path)), path);
        cache[path] = model;
        return model;
    } catch (const std::exception& e) {
        error = std::string("not readable as IFC: ") + e.what();
        return nullptr;
    }
#else
    error = "this simulator was built without the IFC reader";
    return nullptr;
#endif
}

std::shared_ptr<Model> find_model(const std::u16string& path, std::string& error)
{
    Viewer& v = the_viewer();
    // A script-defined model wins over a file at the same path, and it never enters the IFC cache.
    if (auto defined = v.defined_models.find(path); defined != v.defined_models.end())
        return defined->second;
    return read_ifc_file(path, error);
}

}  // namespace sim
