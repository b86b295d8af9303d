/*
 * Gives interfaces their 128-bit ids as compile-time constants, grouped by the namespace that owns
 * each interface. An interface's `guid` member is initialised from a constant here, and callers
 * compare or pass that value when asking an object for a face. Some constants are copies of
 * others, so the order of the namespace blocks matters: a source must be declared above its copy.
 * The values are shared with separately compiled plug-in files, so changing one makes an existing
 * plug-in's query miss.
 */
#pragma once
// Interface ids of the interfaces that are declared outside foundation/, and of
// the module plug-in interfaces.
//
// An interface declared in foundation/ carries its id as the constant `guid`
// beside its slots; the module plug-in interfaces take that constant from
// here. The others are declared by the subsystems that implement them; until
// then, and for the older namespace-scope constants (MP_IID_..., MV_IID_...),
// the values live here. The id of `Ns::IFoo::guid` is
// `Ns::iid::IFoo`, and the interface sets `static constexpr Guid guid = iid::IFoo;`.
// Names that share one value are defined from each other so they cannot drift.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_string_api.h"

namespace legacy::iid {
// The text form maps straight onto the initialiser: 4CCF9E3A, 05AE and 46C8 become the three
// integers, then AEBB supplies the first two array bytes and 1FFC5E950494 the last six, in printed
// order. Edit both forms together, because the compiler does not check the trailing text. Being
// inline, the constant is one object within a program, but a plug-in file may carry its own copy,
// so ids have to be compared by value and not by address.
inline constexpr vorn::api::Guid IGraphicsRedrawClient{0x4CCF9E3A, 0x05AE, 0x46C8, {0xAE, 0xBB, 0x1F, 0xFC, 0x5E, 0x95, 0x04, 0x94}};  // {4CCF9E3A-05AE-46C8-AEBB-1FFC5E950494}
}  // namespace legacy::iid

namespace iid {
// This `iid` sits at global scope. An unqualified `iid::` finds the nearest enclosing namespace
// that has one, so code in a namespace with its own `iid` does not see this block unless it writes
// `::iid::`.
inline constexpr vorn::api::Guid ISubView{0x4F6B4050, 0xF169, 0x401C, {0xAA, 0xEB, 0xD6, 0x05, 0x7E, 0xCD, 0xF5, 0x8E}};  // {4F6B4050-F169-401C-AAEB-D6057ECDF58E}
}  // namespace iid

namespace morvalent::iid {
inline constexpr vorn::api::Guid IElapsedTime{0x09B9DABB, 0x2AF3, 0x473E, {0xB0, 0x44, 0xA9, 0x8D, 0xE3, 0xB1, 0x6B, 0x58}};  // {09B9DABB-2AF3-473E-B044-A98DE3B16B58}
// MP_IID_HOST_EMBEDDED_FILE_SUPPORT below is initialised from this constant, so this block has to
// stay above the `vorn` one.
inline constexpr vorn::api::Guid IEmbeddedFileSupport{0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};  // {B486F4DE-9010-4AA0-9D0C-DCD9F8879257}
inline constexpr vorn::api::Guid IPinCount{0xB766D3F6, 0x4CC2, 0x49BC, {0x9C, 0x89, 0x87, 0x06, 0x5C, 0xD1, 0x94, 0x70}};  // {B766D3F6-4CC2-49BC-9C89-87065CD19470}
inline constexpr vorn::api::Guid IPinsCallback{0xD3A5F4C1, 0x6C2E, 0x4D2E, {0x8F, 0x1C, 0x3C, 0x8D, 0x1B, 0x6F, 0x4E, 0x2A}};  // {D3A5F4C1-6C2E-4D2E-8F1C-3C8D1B6F4E2A}
}  // namespace morvalent::iid

namespace vorn::api::iid {
// Not the same value as MP_IID_CONTROLLER below. An object that answers one of the two ids does
// not thereby answer the other.
inline constexpr vorn::api::Guid IController{0xB379BA45, 0xE486, 0x4545, {0x8D, 0x91, 0x4C, 0xE1, 0x1C, 0x48, 0x11, 0xDE}};  // {B379BA45-E486-4545-8D91-4CE11C4811DE}
inline constexpr vorn::api::Guid IControllerHost{0xCD0F9C61, 0xE546, 0x47E2, {0xA3, 0x1C, 0x09, 0xB3, 0xFB, 0xC8, 0xF5, 0xD0}};  // {CD0F9C61-E546-47E2-A31C-09B3FBC8F5D0}
inline constexpr vorn::api::Guid IDrawingClient{0xE922D16F, 0x447B, 0x4E82, {0xB0, 0xB1, 0xFD, 0x99, 0x5C, 0xA4, 0x21, 0x0E}};  // {E922D16F-447B-4E82-B0B1-FD995CA4210E}
inline constexpr vorn::api::Guid IDrawingHost{0x4E7EEF02, 0x1F0B, 0x4E10, {0xAA, 0x44, 0xDD, 0x54, 0xC0, 0xB1, 0xCB, 0xB0}};  // {4E7EEF02-1F0B-4E10-AA44-DD54C0B1CBB0}
inline constexpr vorn::api::Guid IDrawingLayer{0xE5A12A5B, 0x54C0, 0x4DDA, {0xAF, 0x75, 0x37, 0x88, 0x67, 0xA8, 0xC7, 0xCB}};  // {E5A12A5B-54C0-4DDA-AF75-378867A8C7CB}
inline constexpr vorn::api::Guid IEditor{0xE3942893, 0x69B2, 0x401C, {0x8B, 0xCA, 0x74, 0x65, 0x0F, 0xAA, 0xE3, 0x1C}};  // {E3942893-69B2-401C-8BCA-74650FAAE31C}
inline constexpr vorn::api::Guid IEditor2{0x593ABAD0, 0x295A, 0x419C, {0xB3, 0x4A, 0x68, 0xD4, 0xB6, 0xAC, 0xF4, 0x72}};  // {593ABAD0-295A-419C-B34A-68D4B6ACF472}
inline constexpr vorn::api::Guid IEditorHost{0x8A8CF7DC, 0xBC36, 0x4743, {0xA0, 0x9A, 0x96, 0x75, 0x71, 0x35, 0x5A, 0x1A}};  // {8A8CF7DC-BC36-4743-A09A-967571355A1A}
// IEditorHost2 derives from IUnknown and not from IEditorHost, so its first own slot is setDirty
// where IEditorHost has setPin. A client needing both has to ask for each id and must not cast one
// face to the other.
inline constexpr vorn::api::Guid IEditorHost2{0x89C64A37, 0xE10E, 0x42A3, {0xAC, 0x3D, 0x44, 0xA5, 0x8B, 0xC6, 0x06, 0x74}};  // {89C64A37-E10E-42A3-AC3D-44A58BC60674}
// The leading `::` pins the lookup to the global `legacy` namespace. Without it, a `legacy`
// namespace added inside `vorn` or `vorn::api` would be found first.
inline constexpr vorn::api::Guid IGraphicsRedrawClient = ::legacy::iid::IGraphicsRedrawClient;  // {4CCF9E3A-05AE-46C8-AEBB-1FFC5E950494}
inline constexpr vorn::api::Guid IInputClient{0xD2D020D1, 0xBCEE, 0x49F9, {0xA1, 0x73, 0x97, 0xBC, 0x64, 0x60, 0xA7, 0x27}};  // {D2D020D1-BCEE-49F9-A173-97BC6460A727}
inline constexpr vorn::api::Guid IInputHost{0xB5109952, 0x2608, 0x48B3, {0x96, 0x85, 0x78, 0x8D, 0x36, 0xEB, 0xA7, 0xAF}};  // {B5109952-2608-48B3-9685-788D36EBA7AF}
inline constexpr vorn::api::Guid IParameterObserver{0x7D5AD528, 0xA035, 0x44E5, {0x82, 0xA2, 0x4E, 0x3A, 0x70, 0xAE, 0xA0, 0x99}};  // {7D5AD528-A035-44E5-82A2-4E3A70AEA099}
inline constexpr vorn::api::Guid IParameterSetter{0xCC7A7938, 0x2CD0, 0x4413, {0x8C, 0xA8, 0x11, 0x78, 0x1B, 0x2E, 0x89, 0xB2}};  // {CC7A7938-2CD0-4413-8CA8-11781B2E89B2}
// Kept apart from MP_IID_FACTORY because the slots differ: createInstance here takes a UTF-8 id
// and no host, while the older one takes a wide id and a host pointer. A pointer obtained under
// one id cannot be used as the other type.
inline constexpr vorn::api::Guid IPluginFactory{0x31DC1CD9, 0x6BDF, 0x412A, {0xB7, 0x58, 0xB2, 0xE5, 0xCD, 0x1D, 0x88, 0x70}};  // {31DC1CD9-6BDF-412A-B758-B2E5CD1D8870}
inline constexpr vorn::api::Guid IProcessor{0x23835D7E, 0xDCEB, 0x4B08, {0xA9, 0xE7, 0xB4, 0x3F, 0x84, 0x65, 0x93, 0x9E}};  // {23835D7E-DCEB-4B08-A9E7-B43F8465939E}
// MP_IID_PROCESSOR_HOST copies this value, so both names match the same query. The controller
// hosts differ in this respect: IControllerHost and MP_IID_CONTROLLER_HOST hold separate values.
inline constexpr vorn::api::Guid IProcessorHost{0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};  // {87CCD426-71D7-414E-A9A6-5ADCA81C7420}
}  // namespace vorn::api::iid

namespace vorn {
inline constexpr MpGuid MP_IID_CLONE_ITERATOR{0xD880BA72, 0x8C7E, 0x4D9E, {0x92, 0xBA, 0x64, 0x42, 0x31, 0xE3, 0x73, 0xC1}};  // {D880BA72-8C7E-4D9E-92BA-644231E373C1}
inline constexpr MpGuid MP_IID_CONTROLLER{0x2FE42141, 0x0F86, 0x4582, {0xAC, 0x4F, 0x04, 0x38, 0x6B, 0xD7, 0x92, 0xDE}};  // {2FE42141-0F86-4582-AC4F-04386BD792DE}
inline constexpr MpGuid MP_IID_CONTROLLER_HOST{0x8BB0B474, 0xD162, 0x4A21, {0x91, 0xA4, 0x0A, 0xD2, 0xC8, 0x60, 0x0E, 0xB2}};  // {8BB0B474-D162-4A21-91A4-0AD2C8600EB2}
inline constexpr MpGuid MP_IID_FACTORY{0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};  // {9A7904B7-7F7F-4D61-B558-C1A6695BB638}
// IMpFactory2 extends IMpFactory, so a face with this id holds the root slots, then createInstance
// and reserved, then createInstance2. The unused reserved slot still has to exist, or
// createInstance2 would move up one place.
inline constexpr MpGuid MP_IID_FACTORY2{0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};  // {91C3D2EE-C701-4F35-91A6-094DC7E05976}
inline constexpr MpGuid MP_IID_GUI_PLUGIN{0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};  // {CACB3203-4A57-4209-9E00-0C4B950457F6}
inline constexpr MpGuid MP_IID_GUI_PLUGIN2{0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};  // {9CD06775-F5C2-4321-812D-0958153294B8}
// IMpUserInterface2B adds notifyPin after all the slots of IMpUserInterface2. A host holding only
// the MP_IID_GUI_PLUGIN2 face must not call notifyPin, because that table may end before it.
inline constexpr MpGuid MP_IID_GUI_PLUGIN2B{0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};  // {21B0EC11-6B66-4B72-928E-77E93A31A628}
inline constexpr MpGuid MP_IID_HOST{0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};  // {4F1B532F-3C46-4927-A498-614867425BE7}
inline constexpr MpGuid MP_IID_HOST_EMBEDDED_FILE_SUPPORT = ::morvalent::iid::IEmbeddedFileSupport;  // {B486F4DE-9010-4AA0-9D0C-DCD9F8879257}
inline constexpr MpGuid MP_IID_LEGACY_INITIALIZATION{0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};  // {0B471002-5627-4D46-984E-C0DC79D0AD35}
inline constexpr MpGuid MP_IID_PLUGIN{0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};  // {2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}
inline constexpr MpGuid MP_IID_PLUGIN2{0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};  // {1E07E3E8-8118-457F-A63C-D4F282A0F519}
inline constexpr MpGuid MP_IID_PROCESSOR_HOST = api::iid::IProcessorHost;  // {87CCD426-71D7-414E-A9A6-5ADCA81C7420}
// Only the counted file face has an id. The older IProtectedFile has no root slots, so it cannot
// be queried and is handed out directly.
inline constexpr MpGuid MP_IID_PROTECTED_FILE2{0xCEA854B2, 0xE0B9, 0x4858, {0x92, 0x31, 0x77, 0xF2, 0x0E, 0xB0, 0x10, 0x20}};  // {CEA854B2-E0B9-4858-9231-77F20EB01020}
// Read from the string interface itself, which is why this header includes vorn_string_api.h. That
// header therefore cannot take its id from here, since the includes would form a circle.
inline constexpr MpGuid MP_IID_RETURNSTRING = api::IString::guid;  // {AB8FFB21-44FF-42B7-8885-29431399E7E4}
inline constexpr MpGuid MP_IID_SHELLFACTORY{0x72148962, 0xF9C9, 0x4DB1, {0x9F, 0x71, 0xEB, 0x80, 0xCD, 0x64, 0x69, 0xFC}};  // {72148962-F9C9-4DB1-9F71-EB80CD6469FC}
inline constexpr MpGuid MP_IID_UI_HOST{0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};  // {174F9DDC-1850-40DB-BAF0-E0B41D079645}
// Version 2 does not extend version 1. Both start with pinTransmit, but the next slot is
// sendMessageToAudio in version 1 and createPinIterator in version 2, so the two faces need
// separate queries.
inline constexpr MpGuid MP_IID_UI_HOST2{0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};  // {DE009D92-E281-4F92-9996-200F49690028}
}  // namespace vorn

namespace vorn::iid {
inline constexpr vorn::MpGuid IMpControllerIterator{0xFA03B47C, 0x1C42, 0x437E, {0xAA, 0x4D, 0x8F, 0x3A, 0xEE, 0xFC, 0x6B, 0xC3}};  // {FA03B47C-1C42-437E-AA4D-8F3AEEFC6BC3}
// Opening `vorn::iid` makes a plain `iid::` inside `vorn` resolve here from this point on, hiding
// the global block. Code in `vorn::api` still finds `vorn::api::iid` first.
inline constexpr vorn::MpGuid IMpPinIterator{0x647969F3, 0x7C78, 0x49B9, {0xB7, 0x3F, 0x21, 0x43, 0x1F, 0xAD, 0x75, 0x1A}};  // {647969F3-7C78-49B9-B73F-21431FAD751A}
}  // namespace vorn::iid

namespace vorn_gui {
inline constexpr vorn::MpGuid MV_IID_GRAPHICS_HOST{0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};  // {E394AF51-C4D0-4885-84F1-963CA8182964}
// A second id for the same slots: a query for it yields the IMpGraphicsHost face, so a host that
// answers only MV_IID_GRAPHICS_HOST fails callers that ask by this one.
inline constexpr vorn::MpGuid MV_IID_GRAPHICS_HOST_BASE{0xE4717EA4, 0xCA6D, 0x4FAE, {0x9D, 0x35, 0xBA, 0x95, 0xEB, 0xAA, 0xEA, 0x2B}};  // {E4717EA4-CA6D-4FAE-9D35-BA95EBAAEA2B}
}  // namespace vorn_gui

namespace vorn_gui::legacy::iid {
// These four ids feed the dialog and menu interfaces. ICompletionCallback, which reports their
// results, spells its id beside its slots in vorn_gui_legacy_dialogs.h.
inline constexpr vorn::MpGuid IMpFileDialog{0xE795D844, 0x4709, 0x479E, {0x9C, 0xDF, 0x71, 0xD0, 0x51, 0x6C, 0xF3, 0x53}};  // {E795D844-4709-479E-9CDF-71D0516CF353}
inline constexpr vorn::MpGuid IMpOkCancelDialog{0x4C0D0BFE, 0xCF8E, 0x4C8B, {0x90, 0xCC, 0x30, 0x25, 0xC2, 0x69, 0x28, 0x5A}};  // {4C0D0BFE-CF8E-4C8B-90CC-3025C269285A}
inline constexpr vorn::MpGuid IMpPlatformMenu{0x19AE8501, 0xF207, 0x43AC, {0xA1, 0x39, 0xD0, 0xF8, 0x4E, 0x11, 0x9E, 0x4C}};  // {19AE8501-F207-43AC-A139-D0F84E119E4C}
inline constexpr vorn::MpGuid IMpPlatformText{0xA37A41CB, 0xD731, 0x4557, {0xA7, 0x17, 0xA1, 0xEA, 0xD5, 0x44, 0x2B, 0xE8}};  // {A37A41CB-D731-4557-A717-A1EAD5442BE8}
}  // namespace vorn_gui::legacy::iid

namespace vorn_gui_api::iid {
inline constexpr vorn::MpGuid IMpGraphics3{0xCE4448E5, 0x5DBC, 0x426A, {0xA9, 0x63, 0xE8, 0xCE, 0x0E, 0x2C, 0x25, 0x33}};  // {CE4448E5-5DBC-426A-A963-E8CE0E2C2533}
inline constexpr vorn::MpGuid IMpGraphics4{0xD5A0A608, 0x97F7, 0x4FFA, {0x91, 0x62, 0x06, 0x0E, 0xE1, 0x97, 0x60, 0xBF}};  // {D5A0A608-97F7-4FFA-9162-060EE19760BF}
// IMpKeyClient derives from the root and not from IMpGraphics, so an object that takes typed
// characters has to answer this id as well as its graphics ids.
inline constexpr vorn::MpGuid IMpKeyClient{0x4A054EB8, 0x6693, 0x4B89, {0x8C, 0x2B, 0x40, 0x86, 0x44, 0x48, 0x3F, 0xFD}};  // {4A054EB8-6693-4B89-8C2B-408644483FFD}
}  // namespace vorn_gui_api::iid

namespace vorn_gui_api {
inline constexpr vorn::MpGuid MV_IID_GRAPHICS_MPGUI{0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};  // {4540C6EE-98AB-4C79-B857-66AE64249125}
inline constexpr vorn::MpGuid MV_IID_GRAPHICS_MPGUI2{0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};  // {6AEF51B9-C92A-472B-A53E-4A476DF85C85}
// Copies the `iid` constant above, so that block must come first; otherwise `iid::` would resolve
// to the global namespace and fail to compile.
inline constexpr vorn::MpGuid MV_IID_GRAPHICS_MPGUI3 = iid::IMpGraphics3;  // {CE4448E5-5DBC-426A-A963-E8CE0E2C2533}
// Each graphics version appends to the one before. After the root slots, version 1 has 6, version
// 2 has 8, version 3 has 11 and version 4 has 12, so a version 4 face also serves as any earlier
// one.
inline constexpr vorn::MpGuid MV_IID_GRAPHICS_MPGUI4 = iid::IMpGraphics4;  // {D5A0A608-97F7-4FFA-9162-060EE19760BF}
}  // namespace vorn_gui_api

namespace VornDrawing_API::iid {
inline constexpr vorn::MpGuid IMpDeviceContextExt{0x62972238, 0xACF7, 0x4C86, {0x88, 0x01, 0xB5, 0xBA, 0x8B, 0xEF, 0xAC, 0x6A}};  // {62972238-ACF7-4C86-8801-B5BA8BEFAC6A}
// The older resource interfaces share the bytes of their current counterparts.
inline constexpr vorn::MpGuid IMpBitmap = vorn::drawing::api::IBitmap::guid;  // {EDF250B7-29FE-4FEC-8C6A-FBCB1F0A301A}
// Since the bytes match the current interface, an object asked for this id cannot tell from the id
// alone which of the two faces the caller expects.
inline constexpr vorn::MpGuid IMpBitmapBrush = vorn::drawing::api::IBitmapBrush::guid;  // {10E6068D-75D7-4C36-89AD-1C8878E70988}
inline constexpr vorn::MpGuid IMpBitmapPixels = vorn::drawing::api::IBitmapPixels::guid;  // {CCE4F628-289E-4EAB-9837-1755D9E5F793}
inline constexpr vorn::MpGuid IMpBitmapRenderTarget = vorn::drawing::api::IBitmapRenderTarget::guid;  // {242DC082-399A-4CAF-8782-878134502F99}
inline constexpr vorn::MpGuid IMpGeometrySink = vorn::drawing::api::IGeometrySink::guid;  // {A935E374-8F14-4824-A5CB-58287E994193}
// The exception among these resource ids: it has a value of its own, so a query for
// IMpGeometrySink does not ask for this face.
inline constexpr vorn::MpGuid IMpGeometrySink2{0x10385F43, 0x03C3, 0x436B, {0xB6, 0xB0, 0x74, 0xA4, 0xEC, 0x61, 0x7A, 0x22}};  // {10385F43-03C3-436B-B6B0-74A4EC617A22}
// The source type is spelled with a small `s` in `Gradientstop`, unlike the name defined here;
// both spellings are needed as they stand.
inline constexpr vorn::MpGuid IMpGradientStopCollection = vorn::drawing::api::IGradientstopCollection::guid;  // {AEE31225-BFF4-42DE-B8CA-233C5A3441CB}
inline constexpr vorn::MpGuid IMpLinearGradientBrush = vorn::drawing::api::ILinearGradientBrush::guid;  // {986C3B9A-9D0A-4BF5-B721-0B9611B2798D}
inline constexpr vorn::MpGuid IMpPathGeometry = vorn::drawing::api::IPathGeometry::guid;  // {89C6E868-B8A5-49BF-B771-02FB1EEF38AD}
inline constexpr vorn::MpGuid IMpRadialGradientBrush = vorn::drawing::api::IRadialGradientBrush::guid;  // {A3436B5B-C3F7-4A27-9BD9-710D653EE560}
inline constexpr vorn::MpGuid IMpSolidColorBrush = vorn::drawing::api::ISolidColorBrush::guid;  // {BB3FD251-47A0-4273-90AB-A5CDC88F57B9}
inline constexpr vorn::MpGuid IMpStrokeStyle = vorn::drawing::api::IStrokeStyle::guid;  // {27D19BF3-9DB2-49CC-A8EE-28E0716EA8B6}
// Editing a `guid` in vorn_drawing_api.h changes the older id copied from it too, and plug-ins
// already compiled with the former bytes would no longer match.
inline constexpr vorn::MpGuid IMpTextFormat = vorn::drawing::api::ITextFormat::guid;  // {ED903255-3FE0-4CE4-8CD1-97D72D51B7CB}
}  // namespace VornDrawing_API::iid

namespace VornDrawing_API {
inline constexpr vorn::MpGuid MV_IID_DEVICECONTEXT_MPGUI{0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};  // {A1D9751D-0C43-4F57-8958-E0BCE359B2FD}
// `VornDrawing_API` and `vorn` each declare an IMpFactory, and their ids share the type MpGuid.
// Passing MP_IID_FACTORY where a drawing factory id is meant therefore compiles and only goes
// wrong at run time.
inline constexpr vorn::MpGuid MV_IID_FACTORY_MPGUI{0x481D4609, 0xE28B, 0x4698, {0xBB, 0x2D, 0x64, 0x80, 0x47, 0x5B, 0x8F, 0x31}};  // {481D4609-E28B-4698-BB2D-6480475B8F31}
inline constexpr vorn::MpGuid MV_IID_FACTORY2_MPGUI{0x61568E7F, 0x5256, 0x49C6, {0x95, 0xE6, 0x10, 0x32, 0x7E, 0xB3, 0x3E, 0xC4}};  // {61568E7F-5256-49C6-95E6-10327EB33EC4}
}  // namespace VornDrawing_API
