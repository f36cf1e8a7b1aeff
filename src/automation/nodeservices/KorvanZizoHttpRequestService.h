#pragma once

#include "automation/KorvanZizoServiceRecords.h"

// The work of an "http.request" node: one HTTP or HTTPS call with an optional
// text, JSON or multipart form-data body, answered with the status, headers
// and body for later nodes.
namespace KorvanZizo {

// Blocks the calling thread until the exchange ends or its time limit runs out.
KorvanZizoActionResult executeHttpRequest(const KorvanZizoActionRequest &request);

// "https://user:pw@host/p?q" -> "https://host/p?<redacted>": how a request URL
// may appear in a log line.
QString httpRequestUrlForLog(const QUrl &url);

} // namespace KorvanZizo
