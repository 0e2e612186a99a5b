#pragma once
// Taking the fields a decoded reply or change gives: a field it leaves out keeps its value.
#include <optional>

template <class T, class U> void TakeGiven(T& field, const std::optional<U>& value)
{
    if (value)
        field = *value;
}
