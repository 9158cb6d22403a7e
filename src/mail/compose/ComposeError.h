#pragma once

#include <QString>

namespace Mail {

// What went wrong while turning the user's input into a message: a code for the program and a
// Russian text for the user. A default-constructed value means "no error".
struct ComposeError {
    enum class Code {
        None,
        EmptyAddress,
        BadAddress,
        NonAsciiLocalPart,
        BadDomain,
        NoSender,
        NoRecipients,
        AttachmentUnreadable,
        BuildFailed,
    };

    Code code = Code::None;
    QString text;

    bool isError() const { return code != Code::None; }
    explicit operator bool() const { return isError(); }
};

} // namespace Mail
