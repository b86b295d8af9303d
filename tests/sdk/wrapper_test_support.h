#pragma once
// Plug-in files of our own, loaded through the real loader, and what the
// wrapper tests read back: the fixture's record of the host's calls, the
// message boxes shown and the records the engine sent to the GUI.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/Module_Info3.h"
#include "sdk/fixtures/fixture_state.h"
#include "sdk/ug_plugin3.h"

namespace sdk_wrapper_test {

/// The full path of a fixture plug-in file.
inline std::wstring fixtureFile(const char* name) {
    return Utf8ToWstring(std::string(MORVALENT_SDK_FIXTURES) + name);
}

/// A description of `file` read from the first Plugin of `xml`, not registered.
inline std::unique_ptr<Module_Info3> describe(const std::wstring& file, const char* xml) {
    auto description = std::make_unique<Module_Info3>(file, L"");
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLNode* list = document.FirstChildElement("PluginList");
    tinyxml2::XMLElement* plugin = (list ? list : &document)->FirstChildElement("Plugin");
    EXPECT_NE(plugin, nullptr);
    if (plugin)
        description->ScanXml(plugin);
    return description;
}

/// The description registered in the program's module database under its id; made from `xml` the first time.
inline Module_Info3* registered(const std::wstring& file, const char* xml) {
    installSdkServices();
    std::unique_ptr<Module_Info3> description = describe(file, xml);
    if (Module_Info* existing = CModuleFactory::Instance()->GetById(description->id))
        return dynamic_cast<Module_Info3*>(existing);
    Module_Info3* kept = description.get();
    CModuleFactory::Instance()->RegisterModule(description.release());
    return kept;
}

/// The fixture's record of the file the description loaded; null while it is not loaded.
inline sdk_fixture::State* stateOf(Module_Info3& description) {
    const long handle = description.holder().handle();
    if (handle == 0)
        return nullptr;
    void* symbol = dlsym(reinterpret_cast<void*>(handle), "fixture_state");
    return symbol ? reinterpret_cast<sdk_fixture::StateFunction>(symbol)() : nullptr;
}

/// Collects the message boxes shown while it lives.
class MessageBoxes {
public:
    MessageBoxes() { setMessageBoxSink(&MessageBoxes::collect, this); }
    ~MessageBoxes() { setMessageBoxSink(nullptr); }
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    std::vector<std::wstring> texts;
    std::vector<int> styles;

private:
    static void collect(void* context, const wchar_t* text, const wchar_t* /*caption*/, int style) {
        auto* self = static_cast<MessageBoxes*>(context);
        self->texts.emplace_back(text);
        self->styles.push_back(style);
    }
};

/// The texts of the "mbox" records among the engine's records to the GUI.
inline std::vector<std::wstring> messageBoxTexts(const std::vector<engine_test::CapturedRecord>& records) {
    std::vector<std::wstring> texts;
    for (const engine_test::CapturedRecord& record : records) {
        if (record.id != id_to_long("mbox") || record.payload.size() < 8)
            continue;
        std::int32_t count = 0;
        std::memcpy(&count, record.payload.data(), 4);
        std::wstring text(static_cast<std::size_t>(count), L'\0');
        std::memcpy(text.data(), record.payload.data() + 4, static_cast<std::size_t>(count) * 4);
        texts.push_back(text);
    }
    return texts;
}

/// An "sdk" payload: message id, byte count, bytes.
inline std::vector<std::uint8_t> sdkPayload(std::int32_t messageId, const std::vector<std::uint8_t>& bytes,
                                            std::int32_t declaredSize = -1) {
    const std::int32_t size = declaredSize == -1 ? static_cast<std::int32_t>(bytes.size()) : declaredSize;
    std::vector<std::uint8_t> payload(8 + bytes.size());
    std::memcpy(payload.data(), &messageId, 4);
    std::memcpy(payload.data() + 4, &size, 4);
    if (!bytes.empty())
        std::memcpy(payload.data() + 8, bytes.data(), bytes.size());
    return payload;
}

inline constexpr std::int32_t sdkId = id_to_long("sdk");

}  // namespace sdk_wrapper_test
