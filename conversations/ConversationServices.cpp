#include "conversations/ConversationServices.h"

#include "conversations/w_gif.h"

void CreateEmoticonPicker(QWidget* owner)
{
    if (!EmoticonPicker)
        EmoticonPicker = new TForm_gif(owner);
}
