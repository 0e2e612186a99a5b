#include "conversations/ConversationServices.h"

#include "conversations/TransferPanelManager.h"
#include "conversations/w_gif.h"

void CreateEmoticonPicker(QWidget* owner)
{
    if (!EmoticonPicker)
        EmoticonPicker = new TForm_gif(owner);
}

void InstallTransferPanels()
{
    SetTransDisplayFactory([](transfer::TTransLibrary& library) -> std::unique_ptr<TTransDisplay> {
        return std::make_unique<TTransControlManager>(library);
    });
}
