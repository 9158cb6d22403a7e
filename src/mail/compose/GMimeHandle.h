#pragma once

#include <gmime/gmime.h>

#include <memory>

namespace Mail {

// Owns one GObject reference (a GMime message, part, stream...) and drops it on scope exit.
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GMimeHandle = std::unique_ptr<T, GObjectUnref>;

struct GMimeFormatOptionsFree {
    void operator()(GMimeFormatOptions *options) const { g_mime_format_options_free(options); }
};
using GMimeFormatOptionsHandle = std::unique_ptr<GMimeFormatOptions, GMimeFormatOptionsFree>;

// GMime keeps global tables; this initialises them once for the process.
void ensureGMimeInitialised();

} // namespace Mail
