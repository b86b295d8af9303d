// Interface ids: every id the program declares, checked byte for byte against
// its written {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE} form.

#include "foundation/vorn_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_factory_api.h"
#include "foundation/vorn_file_api.h"
#include "foundation/vorn_gui_module_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_module_api.h"
#include "foundation/vorn_processor_api.h"
#include "foundation/vorn_string_api.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vorn::api::Guid;
using Bytes = std::array<std::uint8_t, 16>;

// Checks interface ids in three independent ways: against their written text, against each other
// and against literal memory bytes. hexValue and bytesOfBraceForm turn the text into the expected
// bytes, bytesOf copies the actual bytes out of an id, and both meet as Bytes arrays that compare
// by value. The table from declaredIds feeds the text check and the uniqueness check, so a new id
// needs a row there, a higher row count and, if it repeats a value, an alias pair. The last test
// covers the equality operator that the alias check relies on.
std::uint32_t hexValue(std::string_view digits) {
    // Starting from zero means that an empty view gives 0. Eight digits fill the 32 bits exactly;
    // with more, the leading ones would be shifted out.
    std::uint32_t value = 0;
    // Digits are taken from the most significant down: "4F" gives 4, then 4 * 16 + 15 = 79.
    // Characters above '9' are taken as letters, and setting bit 0x20 maps 'A' to 'a', so both
    // cases give 10 to 15. Nothing is validated, so callers must pass hex digits only, without the
    // dashes.
    for (char d : digits)
        value = value * 16 + static_cast<std::uint32_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
    return value;
}

// The memory bytes of a written id: the three numbers little-endian, then the
// remaining eight bytes in the order written.
Bytes bytesOfBraceForm(std::string_view text) {
    // The offsets below assume the exact 38-character form: the opening brace at 0, dashes at 9,
    // 14, 19 and 24, and the closing brace at 37. Text of another shape would be cut at the wrong
    // places without any error being reported here.
    Bytes bytes{};
    // Eight digits from position 1, just after the brace. For "{4F6B4050-F169-401C-..." this gives
    // 0x4F6B4050, with b = 0xF169 and c = 0x401C from the next two groups.
    const std::uint32_t a = hexValue(text.substr(1, 8));
    const std::uint32_t b = hexValue(text.substr(10, 4));
    const std::uint32_t c = hexValue(text.substr(15, 4));
    // The shift brings byte i down to the lowest position and the cast drops everything above it,
    // so 0x4F6B4050 is stored as 50 40 6B 4F. Working with shifts makes the result independent of
    // the byte order of the machine that runs the test.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(a >> (8 * i));
    // The two 16-bit groups are handled in one loop because they have the same width: b goes to
    // bytes 4 and 5, c to bytes 6 and 7. With 0xF169 and 0x401C this stores 69 F1 1C 40.
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
        bytes[6 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    // Joins the last two groups without the dash at position 24, leaving 16 digits in a row. A
    // group of four digits and one of twelve can then be read by a single loop. The string has to
    // outlive that loop, since the views taken there point into it.
    const std::string rest = std::string(text.substr(20, 4)) + std::string(text.substr(25, 12));
    // Byte i comes from digits 2i and 2i + 1, with no reversal: "AAEB" followed by "D6057ECDF58E"
    // is stored as AA EB D6 05 and so on, up to digits 14 and 15 for the last byte. This is where
    // the layout differs from the first three groups.
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = static_cast<std::uint8_t>(hexValue(std::string_view(rest).substr(2 * i, 2)));
    return bytes;
}

// Takes the bytes just as they lie in memory, so the checks see what a separately compiled plug-in
// would compare. Guid has to be exactly 16 bytes: the array is not cleared first, so a smaller
// type would leave its tail unset, and a larger one would not fit.
Bytes bytesOf(const Guid& id) {
    Bytes bytes;
    std::memcpy(bytes.data(), &id, sizeof id);
    return bytes;
}

// One row of the table. It owns nothing: the strings are literals and id points to the declared
// constant itself, so the tests read the real object and not a copy made when the table was built.
struct DeclaredId {
    // Only used as the failure message, so that a mismatch in a long loop names the id concerned.
    const char* name;
    const Guid* id;
    // The expected value in brace form, 38 characters, as bytesOfBraceForm needs it. It is typed
    // out separately from the declaration, which is what makes the comparison meaningful.
    const char* written;
};

const std::vector<DeclaredId>& declaredIds() {
    // Built on the first call and kept for the rest of the run, so the tests share one table and
    // the returned reference stays valid. Names that share a value each have their own row, as
    // with vorn::api::IString::guid and vorn::MP_IID_RETURNSTRING; the uniqueness test accounts
    // for them.
    static const std::vector<DeclaredId> ids{
        {"ISubView::guid", &::iid::ISubView, "{4F6B4050-F169-401C-AAEB-D6057ECDF58E}"},
        {"legacy::IGraphicsRedrawClient::guid", &::legacy::iid::IGraphicsRedrawClient, "{4CCF9E3A-05AE-46C8-AEBB-1FFC5E950494}"},
        {"morvalent::IElapsedTime::guid", &::morvalent::iid::IElapsedTime, "{09B9DABB-2AF3-473E-B044-A98DE3B16B58}"},
        {"morvalent::IEmbeddedFileSupport::guid", &::morvalent::iid::IEmbeddedFileSupport, "{B486F4DE-9010-4AA0-9D0C-DCD9F8879257}"},
        {"morvalent::IPinCount::guid", &::morvalent::iid::IPinCount, "{B766D3F6-4CC2-49BC-9C89-87065CD19470}"},
        {"morvalent::IPinsCallback::guid", &::morvalent::iid::IPinsCallback, "{D3A5F4C1-6C2E-4D2E-8F1C-3C8D1B6F4E2A}"},
        {"vorn::api::IColorDialog::guid", &vorn::api::IColorDialog::guid, "{7F3A9C21-4B6E-4D18-9A2C-1E5F8B0D3A44}"},
        {"vorn::api::IColorDialogCallback::guid", &vorn::api::IColorDialogCallback::guid, "{2D6B1E90-8C74-4F3A-B1D5-6A9C0E4F2B37}"},
        {"vorn::api::IContextItemSink::guid", &vorn::api::IContextItemSink::guid, "{4D91F798-7AD1-4919-A4FB-A7C24E3541BE}"},
        {"vorn::api::IController::guid", &vorn::api::iid::IController, "{B379BA45-E486-4545-8D91-4CE11C4811DE}"},
        {"vorn::api::IControllerHost::guid", &vorn::api::iid::IControllerHost, "{CD0F9C61-E546-47E2-A31C-09B3FBC8F5D0}"},
        {"vorn::api::IDialogHost::guid", &vorn::api::IDialogHost::guid, "{7BB86E70-88CB-44B5-8059-7D3D1CBE9F56}"},
        {"vorn::api::IDrawingClient::guid", &vorn::api::iid::IDrawingClient, "{E922D16F-447B-4E82-B0B1-FD995CA4210E}"},
        {"vorn::api::IDrawingHost::guid", &vorn::api::iid::IDrawingHost, "{4E7EEF02-1F0B-4E10-AA44-DD54C0B1CBB0}"},
        {"vorn::api::IDrawingLayer::guid", &vorn::api::iid::IDrawingLayer, "{E5A12A5B-54C0-4DDA-AF75-378867A8C7CB}"},
        {"vorn::api::IEditor2::guid", &vorn::api::iid::IEditor2, "{593ABAD0-295A-419C-B34A-68D4B6ACF472}"},
        {"vorn::api::IEditor::guid", &vorn::api::iid::IEditor, "{E3942893-69B2-401C-8BCA-74650FAAE31C}"},
        {"vorn::api::IEditorHost2::guid", &vorn::api::iid::IEditorHost2, "{89C64A37-E10E-42A3-AC3D-44A58BC60674}"},
        {"vorn::api::IEditorHost::guid", &vorn::api::iid::IEditorHost, "{8A8CF7DC-BC36-4743-A09A-967571355A1A}"},
        {"vorn::api::IFileDialog::guid", &vorn::api::IFileDialog::guid, "{5D44F94E-26DB-4A22-934B-FC07BFDD6096}"},
        {"vorn::api::IFileDialogCallback::guid", &vorn::api::IFileDialogCallback::guid, "{909C13FA-6059-4A9B-A62E-03407534DA05}"},
        {"vorn::api::IGraphicsRedrawClient::guid", &vorn::api::iid::IGraphicsRedrawClient, "{4CCF9E3A-05AE-46C8-AEBB-1FFC5E950494}"},
        {"vorn::api::IInputClient::guid", &vorn::api::iid::IInputClient, "{D2D020D1-BCEE-49F9-A173-97BC6460A727}"},
        {"vorn::api::IInputHost::guid", &vorn::api::iid::IInputHost, "{B5109952-2608-48B3-9685-788D36EBA7AF}"},
        {"vorn::api::IKeyListener::guid", &vorn::api::IKeyListener::guid, "{10A5572C-A5AA-4AE3-A763-D78291F49C58}"},
        {"vorn::api::IKeyListenerCallback::guid", &vorn::api::IKeyListenerCallback::guid, "{7CA3D452-8C5D-42D1-84BD-37D684B14F17}"},
        {"vorn::api::IParameterObserver::guid", &vorn::api::iid::IParameterObserver, "{7D5AD528-A035-44E5-82A2-4E3A70AEA099}"},
        {"vorn::api::IParameterSetter::guid", &vorn::api::iid::IParameterSetter, "{CC7A7938-2CD0-4413-8CA8-11781B2E89B2}"},
        {"vorn::api::IPluginFactory::guid", &vorn::api::iid::IPluginFactory, "{31DC1CD9-6BDF-412A-B758-B2E5CD1D8870}"},
        {"vorn::api::IPopupMenu::guid", &vorn::api::IPopupMenu::guid, "{55CABEE7-4F81-412D-8FB1-0DEDF2A7E53D}"},
        {"vorn::api::IPopupMenuCallback::guid", &vorn::api::IPopupMenuCallback::guid, "{E88E02C8-61B1-415B-9379-11AB7368B903}"},
        {"vorn::api::IProcessor::guid", &vorn::api::iid::IProcessor, "{23835D7E-DCEB-4B08-A9E7-B43F8465939E}"},
        {"vorn::api::IProcessorHost::guid", &vorn::api::iid::IProcessorHost, "{87CCD426-71D7-414E-A9A6-5ADCA81C7420}"},
        {"vorn::api::IStockDialog::guid", &vorn::api::IStockDialog::guid, "{A4F2DFEC-97B6-44CB-BE2F-44F0A7F90BC3}"},
        {"vorn::api::IStockDialogCallback::guid", &vorn::api::IStockDialogCallback::guid, "{3F8E7B2A-C5D1-4E09-A3B6-8D2F1C4E5A70}"},
        {"vorn::api::IString::guid", &vorn::api::IString::guid, "{AB8FFB21-44FF-42B7-8885-29431399E7E4}"},
        {"vorn::api::ITextEdit::guid", &vorn::api::ITextEdit::guid, "{90098F84-7F4C-4811-B01E-1376607CAC29}"},
        {"vorn::api::ITextEditCallback::guid", &vorn::api::ITextEditCallback::guid, "{49D321C5-2CE4-452D-999D-910F23613B74}"},
        {"vorn::api::IUnknown::guid", &vorn::api::IUnknown::guid, "{00000000-0000-C000-0000-000000000046}"},
        {"vorn::drawing::api::IBitmap::guid", &vorn::drawing::api::IBitmap::guid, "{EDF250B7-29FE-4FEC-8C6A-FBCB1F0A301A}"},
        {"vorn::drawing::api::IBitmapBrush::guid", &vorn::drawing::api::IBitmapBrush::guid, "{10E6068D-75D7-4C36-89AD-1C8878E70988}"},
        {"vorn::drawing::api::IBitmapPixels::guid", &vorn::drawing::api::IBitmapPixels::guid, "{CCE4F628-289E-4EAB-9837-1755D9E5F793}"},
        {"vorn::drawing::api::IBitmapRenderTarget::guid", &vorn::drawing::api::IBitmapRenderTarget::guid, "{242DC082-399A-4CAF-8782-878134502F99}"},
        {"vorn::drawing::api::IDeviceContext::guid", &vorn::drawing::api::IDeviceContext::guid, "{F38EC187-BA04-4A63-B1D6-22D931E1F308}"},
        {"vorn::drawing::api::IFactory::guid", &vorn::drawing::api::IFactory::guid, "{D47DEB59-BBA2-4B52-AF12-7983330A8C8A}"},
        {"vorn::drawing::api::IGeometrySink::guid", &vorn::drawing::api::IGeometrySink::guid, "{A935E374-8F14-4824-A5CB-58287E994193}"},
        {"vorn::drawing::api::IGradientstopCollection::guid", &vorn::drawing::api::IGradientstopCollection::guid, "{AEE31225-BFF4-42DE-B8CA-233C5A3441CB}"},
        {"vorn::drawing::api::ILinearGradientBrush::guid", &vorn::drawing::api::ILinearGradientBrush::guid, "{986C3B9A-9D0A-4BF5-B721-0B9611B2798D}"},
        {"vorn::drawing::api::IPathGeometry::guid", &vorn::drawing::api::IPathGeometry::guid, "{89C6E868-B8A5-49BF-B771-02FB1EEF38AD}"},
        {"vorn::drawing::api::IRadialGradientBrush::guid", &vorn::drawing::api::IRadialGradientBrush::guid, "{A3436B5B-C3F7-4A27-9BD9-710D653EE560}"},
        {"vorn::drawing::api::IResource::guid", &vorn::drawing::api::IResource::guid, "{617750C9-14DC-4157-BBD0-FEDF5270D8FD}"},
        {"vorn::drawing::api::IRichTextFormat::guid", &vorn::drawing::api::IRichTextFormat::guid, "{A3B8F4C1-7E2D-4A5F-9C6E-1D8B3F5A2E47}"},
        {"vorn::drawing::api::ISolidColorBrush::guid", &vorn::drawing::api::ISolidColorBrush::guid, "{BB3FD251-47A0-4273-90AB-A5CDC88F57B9}"},
        {"vorn::drawing::api::IStrokeStyle::guid", &vorn::drawing::api::IStrokeStyle::guid, "{27D19BF3-9DB2-49CC-A8EE-28E0716EA8B6}"},
        {"vorn::drawing::api::ITextFormat::guid", &vorn::drawing::api::ITextFormat::guid, "{ED903255-3FE0-4CE4-8CD1-97D72D51B7CB}"},
        {"vorn::IMpPinIterator::guid", &vorn::iid::IMpPinIterator, "{647969F3-7C78-49B9-B73F-21431FAD751A}"},
        {"vorn::IMpContextItemSink::guid", &vorn::IMpContextItemSink::guid, "{BC152E7E-7FB8-4921-84EE-BED7CFD9A897}"},
        {"vorn::MP_IID_CLONE_ITERATOR", &vorn::MP_IID_CLONE_ITERATOR, "{D880BA72-8C7E-4D9E-92BA-644231E373C1}"},
        {"vorn::MP_IID_CONTROLLER", &vorn::MP_IID_CONTROLLER, "{2FE42141-0F86-4582-AC4F-04386BD792DE}"},
        {"vorn::MP_IID_CONTROLLER_HOST", &vorn::MP_IID_CONTROLLER_HOST, "{8BB0B474-D162-4A21-91A4-0AD2C8600EB2}"},
        {"vorn::MP_IID_FACTORY", &vorn::MP_IID_FACTORY, "{9A7904B7-7F7F-4D61-B558-C1A6695BB638}"},
        {"vorn::MP_IID_FACTORY2", &vorn::MP_IID_FACTORY2, "{91C3D2EE-C701-4F35-91A6-094DC7E05976}"},
        {"vorn::MP_IID_GUI_PLUGIN", &vorn::MP_IID_GUI_PLUGIN, "{CACB3203-4A57-4209-9E00-0C4B950457F6}"},
        {"vorn::MP_IID_GUI_PLUGIN2", &vorn::MP_IID_GUI_PLUGIN2, "{9CD06775-F5C2-4321-812D-0958153294B8}"},
        {"vorn::MP_IID_GUI_PLUGIN2B", &vorn::MP_IID_GUI_PLUGIN2B, "{21B0EC11-6B66-4B72-928E-77E93A31A628}"},
        {"vorn::MP_IID_HOST", &vorn::MP_IID_HOST, "{4F1B532F-3C46-4927-A498-614867425BE7}"},
        {"vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT", &vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT, "{B486F4DE-9010-4AA0-9D0C-DCD9F8879257}"},
        {"vorn::MP_IID_LEGACY_INITIALIZATION", &vorn::MP_IID_LEGACY_INITIALIZATION, "{0B471002-5627-4D46-984E-C0DC79D0AD35}"},
        {"vorn::MP_IID_PLUGIN", &vorn::MP_IID_PLUGIN, "{2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}"},
        {"vorn::MP_IID_PLUGIN2", &vorn::MP_IID_PLUGIN2, "{1E07E3E8-8118-457F-A63C-D4F282A0F519}"},
        {"vorn::MP_IID_PROCESSOR_HOST", &vorn::MP_IID_PROCESSOR_HOST, "{87CCD426-71D7-414E-A9A6-5ADCA81C7420}"},
        {"vorn::MP_IID_PROTECTED_FILE2", &vorn::MP_IID_PROTECTED_FILE2, "{CEA854B2-E0B9-4858-9231-77F20EB01020}"},
        {"vorn::MP_IID_RETURNSTRING", &vorn::MP_IID_RETURNSTRING, "{AB8FFB21-44FF-42B7-8885-29431399E7E4}"},
        {"vorn::MP_IID_SHELLFACTORY", &vorn::MP_IID_SHELLFACTORY, "{72148962-F9C9-4DB1-9F71-EB80CD6469FC}"},
        {"vorn::MP_IID_UI_HOST", &vorn::MP_IID_UI_HOST, "{174F9DDC-1850-40DB-BAF0-E0B41D079645}"},
        {"vorn::MP_IID_UI_HOST2", &vorn::MP_IID_UI_HOST2, "{DE009D92-E281-4F92-9996-200F49690028}"},
        {"vorn_gui::legacy::IMpFileDialog::guid", &vorn_gui::legacy::iid::IMpFileDialog, "{E795D844-4709-479E-9CDF-71D0516CF353}"},
        {"vorn_gui::legacy::IMpOkCancelDialog::guid", &vorn_gui::legacy::iid::IMpOkCancelDialog, "{4C0D0BFE-CF8E-4C8B-90CC-3025C269285A}"},
        {"vorn_gui::legacy::IMpPlatformMenu::guid", &vorn_gui::legacy::iid::IMpPlatformMenu, "{19AE8501-F207-43AC-A139-D0F84E119E4C}"},
        {"vorn_gui::legacy::IMpPlatformText::guid", &vorn_gui::legacy::iid::IMpPlatformText, "{A37A41CB-D731-4557-A717-A1EAD5442BE8}"},
        {"vorn_gui::MV_IID_GRAPHICS_HOST", &vorn_gui::MV_IID_GRAPHICS_HOST, "{E394AF51-C4D0-4885-84F1-963CA8182964}"},
        {"vorn_gui::MV_IID_GRAPHICS_HOST_BASE", &vorn_gui::MV_IID_GRAPHICS_HOST_BASE, "{E4717EA4-CA6D-4FAE-9D35-BA95EBAAEA2B}"},
        {"vorn_gui_api::IMpGraphics3::guid", &vorn_gui_api::iid::IMpGraphics3, "{CE4448E5-5DBC-426A-A963-E8CE0E2C2533}"},
        {"vorn_gui_api::IMpGraphics4::guid", &vorn_gui_api::iid::IMpGraphics4, "{D5A0A608-97F7-4FFA-9162-060EE19760BF}"},
        {"vorn_gui_api::IMpKeyClient::guid", &vorn_gui_api::iid::IMpKeyClient, "{4A054EB8-6693-4B89-8C2B-408644483FFD}"},
        {"vorn_gui_api::MV_IID_GRAPHICS_MPGUI", &vorn_gui_api::MV_IID_GRAPHICS_MPGUI, "{4540C6EE-98AB-4C79-B857-66AE64249125}"},
        {"vorn_gui_api::MV_IID_GRAPHICS_MPGUI2", &vorn_gui_api::MV_IID_GRAPHICS_MPGUI2, "{6AEF51B9-C92A-472B-A53E-4A476DF85C85}"},
        {"vorn_gui_api::MV_IID_GRAPHICS_MPGUI3", &vorn_gui_api::MV_IID_GRAPHICS_MPGUI3, "{CE4448E5-5DBC-426A-A963-E8CE0E2C2533}"},
        {"vorn_gui_api::MV_IID_GRAPHICS_MPGUI4", &vorn_gui_api::MV_IID_GRAPHICS_MPGUI4, "{D5A0A608-97F7-4FFA-9162-060EE19760BF}"},
        {"VornDrawing_API::IMpDeviceContextExt::guid", &VornDrawing_API::iid::IMpDeviceContextExt, "{62972238-ACF7-4C86-8801-B5BA8BEFAC6A}"},
        {"VornDrawing_API::IMpGeometrySink2::guid", &VornDrawing_API::iid::IMpGeometrySink2, "{10385F43-03C3-436B-B6B0-74A4EC617A22}"},
        {"VornDrawing_API::MV_IID_DEVICECONTEXT_MPGUI", &VornDrawing_API::MV_IID_DEVICECONTEXT_MPGUI, "{A1D9751D-0C43-4F57-8958-E0BCE359B2FD}"},
        {"VornDrawing_API::MV_IID_FACTORY2_MPGUI", &VornDrawing_API::MV_IID_FACTORY2_MPGUI, "{61568E7F-5256-49C6-95E6-10327EB33EC4}"},
        {"VornDrawing_API::MV_IID_FACTORY_MPGUI", &VornDrawing_API::MV_IID_FACTORY_MPGUI, "{481D4609-E28B-4698-BB2D-6480475B8F31}"},
    };
    return ids;
}

TEST(InterfaceIds, EveryIdHasTheBytesOfItsWrittenForm) {
    // Guards against a row being lost or added unnoticed. It is an ASSERT, so a wrong count ends
    // this test before any id is compared; whoever adds or removes a row has to change the number
    // too.
    ASSERT_EQ(declaredIds().size(), 94u);
    for (const DeclaredId& declared : declaredIds())
        EXPECT_EQ(bytesOf(*declared.id), bytesOfBraceForm(declared.written)) << declared.name;
}

TEST(InterfaceIds, NamesThatShareAValueAreEqualAndAllOthersDiffer) {
    // Pairs of names that must hold the same value. Both names of a pair must also be rows of
    // declaredIds, and no value may occur in two pairs, because the count at the end of this test
    // subtracts one for each pair.
    const std::pair<const Guid*, const Guid*> aliases[] = {
        {&vorn::api::IString::guid, &vorn::MP_IID_RETURNSTRING},
        {&vorn::api::iid::IProcessorHost, &vorn::MP_IID_PROCESSOR_HOST},
        {&morvalent::iid::IEmbeddedFileSupport, &vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT},
        {&vorn_gui_api::iid::IMpGraphics3, &vorn_gui_api::MV_IID_GRAPHICS_MPGUI3},
        {&vorn_gui_api::iid::IMpGraphics4, &vorn_gui_api::MV_IID_GRAPHICS_MPGUI4},
        {&vorn::api::iid::IGraphicsRedrawClient, &legacy::iid::IGraphicsRedrawClient},
    };
    // Compares through the id type's own equality operator and not through Bytes, so that operator
    // is exercised with equal values here. EqualityLooksAtEveryByte covers the unequal case.
    for (const auto& [first, second] : aliases)
        EXPECT_TRUE(*first == *second);

    // A set keeps one entry per distinct value. Storing Bytes and not Guid supplies the ordering
    // the set needs, since std::array compares element by element.
    std::set<Bytes> distinct;
    for (const DeclaredId& declared : declaredIds())
        distinct.insert(bytesOf(*declared.id));
    // Each pair accounts for one repeated row, so 94 rows and 6 pairs must leave 88 values. An id
    // copied by mistake from another interface would leave 87 and fail. A value shared on purpose
    // needs a new pair above; a third name for an already shared value also needs exactly one more
    // pair, since it adds one more repeated row.
    EXPECT_EQ(distinct.size(), declaredIds().size() - std::size(aliases));
}

TEST(InterfaceIds, MemoryOrderOfTheSharedIds) {
    // These bytes are written out and not computed by bytesOfBraceForm, so an error in that helper
    // could not hide here. IPopupMenuCallback shows the layout: the written E88E02C8 appears as c8
    // 02 8e e8, while the final 11AB7368B903 keeps its order. In the IUnknown row the written
    // group C000 appears as 00 c0 in bytes 6 and 7.
    const std::pair<const Guid*, Bytes> cases[] = {
        {&vorn::api::IUnknown::guid, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},
        {&vorn::drawing::api::IGeometrySink::guid, {0x74, 0xe3, 0x35, 0xa9, 0x14, 0x8f, 0x24, 0x48, 0xa5, 0xcb, 0x58, 0x28, 0x7e, 0x99, 0x41, 0x93}},
        {&vorn::drawing::api::IStrokeStyle::guid, {0xf3, 0x9b, 0xd1, 0x27, 0xb2, 0x9d, 0xcc, 0x49, 0xa8, 0xee, 0x28, 0xe0, 0x71, 0x6e, 0xa8, 0xb6}},
        {&vorn::api::IString::guid, {0x21, 0xfb, 0x8f, 0xab, 0xff, 0x44, 0xb7, 0x42, 0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xe7, 0xe4}},
        {&vorn::api::ITextEditCallback::guid, {0xc5, 0x21, 0xd3, 0x49, 0xe4, 0x2c, 0x2d, 0x45, 0x99, 0x9d, 0x91, 0x0f, 0x23, 0x61, 0x3b, 0x74}},
        {&vorn::api::IPopupMenuCallback::guid, {0xc8, 0x02, 0x8e, 0xe8, 0xb1, 0x61, 0x5b, 0x41, 0x93, 0x79, 0x11, 0xab, 0x73, 0x68, 0xb9, 0x03}},
        {&vorn::api::IFileDialogCallback::guid, {0xfa, 0x13, 0x9c, 0x90, 0x59, 0x60, 0x9b, 0x4a, 0xa6, 0x2e, 0x03, 0x40, 0x75, 0x34, 0xda, 0x05}},
        {&vorn::api::IStockDialogCallback::guid, {0x2a, 0x7b, 0x8e, 0x3f, 0xd1, 0xc5, 0x09, 0x4e, 0xa3, 0xb6, 0x8d, 0x2f, 0x1c, 0x4e, 0x5a, 0x70}},
        {&vorn::api::IColorDialogCallback::guid, {0x90, 0x1e, 0x6b, 0x2d, 0x74, 0x8c, 0x3a, 0x4f, 0xb1, 0xd5, 0x6a, 0x9c, 0x0e, 0x4f, 0x2b, 0x37}},
    };
    // Both sides are arrays, so EXPECT_EQ compares all 16 bytes and prints both when they differ.
    // A failing row does not stop the ones after it.
    for (const auto& [id, bytes] : cases)
        EXPECT_EQ(bytesOf(*id), bytes);
}

// The id beside each module plug-in interface, in the memory order a plug-in
// file compares.
TEST(InterfaceIds, ModuleInterfacesCarryTheirIds) {
    // The ids are read from the guid member of each interface, whereas several rows of declaredIds
    // use the separate MP_IID constants. IMpFactory::guid, for example, must give b7 04 79 9a
    // first, matching the 9A7904B7 written for MP_IID_FACTORY. Two types may rightly carry the
    // same bytes: IVornHost and api::IProcessorHost do, as do the IEmbeddedFileSupport interfaces
    // of the vorn and morvalent namespaces. Such twins have a row each, so that one cannot drift
    // from the other.
    const std::pair<const Guid*, Bytes> cases[] = {
        {&vorn::IMpFactory::guid, {0xb7, 0x04, 0x79, 0x9a, 0x7f, 0x7f, 0x61, 0x4d, 0xb5, 0x58, 0xc1, 0xa6, 0x69, 0x5b, 0xb6, 0x38}},
        {&vorn::IMpFactory2::guid, {0xee, 0xd2, 0xc3, 0x91, 0x01, 0xc7, 0x35, 0x4f, 0x91, 0xa6, 0x09, 0x4d, 0xc7, 0xe0, 0x59, 0x76}},
        {&vorn::IMpShellFactory::guid, {0x62, 0x89, 0x14, 0x72, 0xc9, 0xf9, 0xb1, 0x4d, 0x9f, 0x71, 0xeb, 0x80, 0xcd, 0x64, 0x69, 0xfc}},
        {&vorn::api::IPluginFactory::guid, {0xd9, 0x1c, 0xdc, 0x31, 0xdf, 0x6b, 0x2a, 0x41, 0xb7, 0x58, 0xb2, 0xe5, 0xcd, 0x1d, 0x88, 0x70}},
        {&vorn::IMpPlugin::guid, {0x7e, 0xfc, 0x0d, 0x2b, 0x39, 0xa5, 0xcd, 0x49, 0xb7, 0x2d, 0x32, 0xff, 0x9d, 0xf0, 0xd9, 0xe4}},
        {&vorn::IMpPlugin2::guid, {0xe8, 0xe3, 0x07, 0x1e, 0x18, 0x81, 0x7f, 0x45, 0xa6, 0x3c, 0xd4, 0xf2, 0x82, 0xa0, 0xf5, 0x19}},
        {&vorn::api::IProcessor::guid, {0x7e, 0x5d, 0x83, 0x23, 0xeb, 0xdc, 0x08, 0x4b, 0xa9, 0xe7, 0xb4, 0x3f, 0x84, 0x65, 0x93, 0x9e}},
        {&vorn::IMpLegacyInitialization::guid, {0x02, 0x10, 0x47, 0x0b, 0x27, 0x56, 0x46, 0x4d, 0x98, 0x4e, 0xc0, 0xdc, 0x79, 0xd0, 0xad, 0x35}},
        {&vorn::IMpHost::guid, {0x2f, 0x53, 0x1b, 0x4f, 0x46, 0x3c, 0x27, 0x49, 0xa4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5b, 0xe7}},
        {&vorn::IVornHost::guid, {0x26, 0xd4, 0xcc, 0x87, 0xd7, 0x71, 0x4e, 0x41, 0xa9, 0xa6, 0x5a, 0xdc, 0xa8, 0x1c, 0x74, 0x20}},
        {&vorn::api::IProcessorHost::guid, {0x26, 0xd4, 0xcc, 0x87, 0xd7, 0x71, 0x4e, 0x41, 0xa9, 0xa6, 0x5a, 0xdc, 0xa8, 0x1c, 0x74, 0x20}},
        {&vorn::IEmbeddedFileSupport::guid, {0xde, 0xf4, 0x86, 0xb4, 0x10, 0x90, 0xa0, 0x4a, 0x9d, 0x0c, 0xdc, 0xd9, 0xf8, 0x87, 0x92, 0x57}},
        {&morvalent::IEmbeddedFileSupport::guid, {0xde, 0xf4, 0x86, 0xb4, 0x10, 0x90, 0xa0, 0x4a, 0x9d, 0x0c, 0xdc, 0xd9, 0xf8, 0x87, 0x92, 0x57}},
        {&morvalent::IPinCount::guid, {0xf6, 0xd3, 0x66, 0xb7, 0xc2, 0x4c, 0xbc, 0x49, 0x9c, 0x89, 0x87, 0x06, 0x5c, 0xd1, 0x94, 0x70}},
        {&morvalent::IElapsedTime::guid, {0xbb, 0xda, 0xb9, 0x09, 0xf3, 0x2a, 0x3e, 0x47, 0xb0, 0x44, 0xa9, 0x8d, 0xe3, 0xb1, 0x6b, 0x58}},
        {&morvalent::IPinsCallback::guid, {0xc1, 0xf4, 0xa5, 0xd3, 0x2e, 0x6c, 0x2e, 0x4d, 0x8f, 0x1c, 0x3c, 0x8d, 0x1b, 0x6f, 0x4e, 0x2a}},
        {&vorn::IMpPinIterator::guid, {0xf3, 0x69, 0x79, 0x64, 0x78, 0x7c, 0xb9, 0x49, 0xb7, 0x3f, 0x21, 0x43, 0x1f, 0xad, 0x75, 0x1a}},
        {&vorn::IMpCloneIterator::guid, {0x72, 0xba, 0x80, 0xd8, 0x7e, 0x8c, 0x9e, 0x4d, 0x92, 0xba, 0x64, 0x42, 0x31, 0xe3, 0x73, 0xc1}},
        {&vorn::IProtectedFile2::guid, {0xb2, 0x54, 0xa8, 0xce, 0xb9, 0xe0, 0x58, 0x48, 0x92, 0x31, 0x77, 0xf2, 0x0e, 0xb0, 0x10, 0x20}},
        {&vorn::IString::guid, {0x21, 0xfb, 0x8f, 0xab, 0xff, 0x44, 0xb7, 0x42, 0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xe7, 0xe4}},
    };
    // Runs over an index because the rows have no name; the message gives the position counted
    // from zero, so "row 0" is IMpFactory.
    for (std::size_t row = 0; row < std::size(cases); ++row)
        EXPECT_EQ(bytesOf(*cases[row].first), cases[row].second) << "row " << row;
}

TEST(InterfaceIds, EqualityLooksAtEveryByte) {
    // One turn for each byte of the id. An equality operator that skipped some part, such as the
    // last eight bytes, would fail in exactly the turns that change that part.
    for (std::size_t i = 0; i < 16; ++i) {
        // A fresh copy on each turn, so the changed id differs from the original in one byte only.
        // Carrying changes over would let an earlier byte cause the inequality and hide one that
        // is ignored.
        Bytes bytes = bytesOf(vorn::api::IUnknown::guid);
        // Flipping a bit changes the byte whatever it held: 0x00 becomes 0x01 and 0xc0 becomes
        // 0xc1. Assigning a fixed value could leave a byte as it was.
        bytes[i] ^= 0x01;
        Guid changed;
        // Copies the altered bytes back into an id, the reverse of bytesOf, because the operator
        // under test takes ids and not byte arrays. The copy overwrites the whole object, so it
        // needs no initial value.
        std::memcpy(&changed, bytes.data(), sizeof changed);
        EXPECT_FALSE(changed == vorn::api::IUnknown::guid) << "byte " << i;
    }
}

}  // namespace
