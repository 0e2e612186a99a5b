#pragma once
// Marks the time the main thread spends handling an event of the network (a push, a reply,
// a failure, a peer packet). Such a handler must never wait for the user: a modal box opened
// inside one is a fault the user-interface layer reports (see platform/ui).

namespace networkevent {

// Held by whoever runs a network event's handler on the main thread; nests.
class TScope {
public:
    TScope();
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
};

// True while a network event's handler runs on the main thread.
bool Handling();

} // namespace networkevent
