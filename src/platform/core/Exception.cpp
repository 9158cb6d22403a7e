/*
 * Builds the platform exception, storing its message, a UTF-8 copy and the raising address.
 */
#include "platform/core/Exception.h"

// utf8_ is built from message_ after the move, so message_ must stay declared before utf8_.
Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()),
      address_(__builtin_return_address(0))
{
}
