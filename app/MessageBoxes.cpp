/*
 * Shows a message as a stock dialog of the window's dialog host, or prints it when the application
 * is headless. The plain form does not wait for the user: it hands its text to the asynchronous
 * form and returns 0 at once. The asynchronous form turns the flags into a dialog type, and the
 * pressed button into the number its callback gets. Without a host, both forms answer 2.
 */
#include <cstdio>
#include <iostream>

#include "app/ApplicationBase.h"
#include "foundation/conversion.h"
#include "foundation/sdk_callbacks.h"

namespace
{
// The stock dialog type for the low four bits of the flags.
int stockDialogType(int flags)
{
    // Higher bits are ignored: 0x24 & 0xf is 4, which gives type 2.
    switch (flags & 0xf)
    {
    case 1:
        return 1; // OK, Cancel
    case 3:
        return 3; // Yes, No, Cancel
    case 4:
        return 2; // Yes, No
    default:
        return 0; // OK
    }
}

int resultFor(vorn::api::StockDialogButton button)
{
    switch (button)
    {
    case vorn::api::StockDialogButton::Ok:
        return 0;
    case vorn::api::StockDialogButton::Yes:
        return 6;
    case vorn::api::StockDialogButton::No:
        return 7;
    // A button not listed above counts as 2, the same answer a missing host gives.
    default:
        return 2;
    }
}

std::string utf8(const wchar_t* text)
{
    return text ? WStringToUtf8(text) : std::string();
}

void printText(std::ostream& out, const wchar_t* text)
{
    out << utf8(text) << '\n' << std::flush;
}
} // namespace

int ApplicationBase::MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags)
{
    if (headless)
    {
        printText(std::cout, text);
        return 0;
    }
    if (!getCurrentDialogHost())
        return 2;
    MvMessageBoxAsync(text, caption, flags, {});
    return 0;
}

void ApplicationBase::MvMessageBoxAsync(const wchar_t* text, const wchar_t* caption, int flags,
                                        std::function<void(int)> callback)
{
    if (headless)
    {
        printText(std::cout, text);
        if (callback)
            callback(0);
        return;
    }
    vorn::api::IDialogHost* host = getCurrentDialogHost();
    if (!host)
    {
        // MvMessageBox finds no host either and returns 2 before it would call back here, so the
        // two do not recurse.
        const int result = MvMessageBox(text, caption, flags);
        if (callback)
            callback(result);
        return;
    }

    vorn::api::IUnknown* object = nullptr;
    host->createStockDialog(stockDialogType(flags), utf8(caption).c_str(), utf8(text).c_str(), &object);
    vorn::api::IStockDialog* dialog = nullptr;
    if (object)
    {
        object->queryInterface(&vorn::api::IStockDialog::guid, reinterpret_cast<void**>(&dialog));
        // The queried dialog interface has a reference of its own, so the object's can go at once.
        object->release();
    }
    if (!dialog)
    {
        // A host without stock dialogs: the text still reaches someone, and a waiting caller is answered.
        printText(std::cerr, text);
        if (callback)
            callback(2);
        return;
    }

    auto* completion = new vorn::sdk::StockDialogCallback(
        [callback = std::move(callback)](vorn::api::StockDialogButton button) {
            if (callback)
                callback(resultFor(button));
        });
    dialog->showAsync(completion);
    completion->release();
    dialog->release();
}
