#pragma once

#include "platform/base/UiThread.h"
#include "platform/http/HttpRequest.h"

#include <QPointer>

#include <string>

namespace kelo {

// A completion that hands a request's body (empty unless it succeeded) to `handler` on the UI thread, while
// `receiver` lives.
template<typename T, typename Handler>
http::Completion bodyOnUiThread(T *receiver, Handler handler)
{
    return [guard = QPointer<T>(receiver), handler = std::move(handler)](const http::HttpReply &reply) {
        postTo(guard, [handler, body = reply.succeeded() ? reply.body : std::string()] { handler(body); });
    };
}

} // namespace kelo
