#pragma once

// GLib's headers name struct fields "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <utility>

namespace Mail {

// Owns one reference to a GObject (GMime's streams, parsers, messages) and drops it when it
// goes, so that no path out of a parse can leak one.
template <typename T>
class GMimeObjectPtr
{
public:
    GMimeObjectPtr() = default;
    explicit GMimeObjectPtr(T *object) : m_object(object) {}
    GMimeObjectPtr(const GMimeObjectPtr &) = delete;
    GMimeObjectPtr &operator=(const GMimeObjectPtr &) = delete;
    GMimeObjectPtr(GMimeObjectPtr &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GMimeObjectPtr &operator=(GMimeObjectPtr &&other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GMimeObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object = nullptr;
};

// GMime's global state, set up once for the whole program whichever thread parses first.
void ensureGMimeInitialized();

} // namespace Mail
