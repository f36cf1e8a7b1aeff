#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QString>

// The work of the "llm.textAnalyze" and "llm.imageAnalyze" nodes: one request
// to the configured language-model provider for exactly one JSON object,
// checked against the node's declared output fields.
namespace KorvanZizo {

// The settings in force for one node execution.
struct KorvanZizoLlmRuntimeConfig
{
    QString provider;
    QString apiKey;
    QString model;
    bool imageInputSupported = false;
    qint64 timeoutMs = 60000;
    quint32 maxOutputTokens = 2000;
    // Scheme and host (and optional path prefix) of the provider's interface,
    // from the application settings; blank means the provider's public address.
    QString endpointBaseUrl;
};

// Image artifacts past this size are refused before they are read.
inline constexpr qint64 kLlmImageArtifactLimit = 20 * 1024 * 1024;

// Blocks the calling thread until the provider answers or the limit runs out.
KorvanZizoActionResult executeLlmAnalyze(const KorvanZizoLlmAnalyzeRequest &request,
                                         const KorvanZizoLlmRuntimeConfig &config);

} // namespace KorvanZizo
