#include "automation/mcp/KorvanMcpZizoGenerationContext.h"

#include "app/AppConfig.h"
#include "automation/KorvanZizoProfileStore.h"

#include <QtCore/QJsonArray>

namespace KorvanZizo {

namespace {

QJsonArray texts(std::initializer_list<const char *> items)
{
    QJsonArray array;
    for (const char *item : items)
        array.append(QString::fromUtf8(item));
    return array;
}

QJsonObject runtimeTargetPolicy()
{
    return {
        {QStringLiteral("defaultTargetRuntime"), QStringLiteral("desktop")},
        {QStringLiteral("supportedTargetRuntimes"), texts({"desktop", "androidAgent"})},
        // The node schema describes each runtime under its own key.
        {QStringLiteral("contractRuntimeKeys"),
         QJsonObject{{QStringLiteral("desktop"), QStringLiteral("desktop")},
                     {QStringLiteral("androidAgent"), QStringLiteral("android")}}},
        {QStringLiteral("zizoOnboard"),
         QJsonObject{
             {QStringLiteral("productName"), QStringLiteral("Korvan Zizo Onboard")},
             {QStringLiteral("meaning"),
              QStringLiteral("Run a Korvan Zizo locally on the phone without the desktop remaining connected.")},
             {QStringLiteral("targetRuntime"), QStringLiteral("androidAgent")},
             {QStringLiteral("executorProductName"), QStringLiteral("Korvan Android Agent")},
             {QStringLiteral("recognizedPhrases"),
              texts({"Korvan Zizo Onboard", "Zizo Onboard", "\u624b\u673a\u672c\u673a\u8fd0\u884c",
                     "\u5728\u624b\u673a\u4e0a\u8fd0\u884c", "\u8131\u79bb\u7535\u8111\u8fd0\u884c",
                     "\u88c5\u5728\u624b\u673a\u4e0a", "\u5b89\u88c5\u5728\u624b\u673a\u4e0a"})},
         }},
        {QStringLiteral("androidAgentRule"),
         QStringLiteral("When the user explicitly requests Korvan Zizo Onboard, Zizo Onboard, Korvan Android Agent, or "
                        "local phone execution without the desktop, treat the target runtime as androidAgent and only "
                        "use nodeTypes whose runtimeSupport.android.supported is true. Use "
                        "runtimeSupport.android.reason to explain incompatible nodes.")},
        {QStringLiteral("deploymentBoundary"),
         QStringLiteral("The flow.* tools create, validate, and save a Zizo Onboard-compatible Profile; they do not "
                        "deploy it. When the user asks to put the saved Profile on phones, deploy it with "
                        "agent.deploy_profile.")},
    };
}

QJsonObject namingPolicy()
{
    return {
        {QStringLiteral("defaultLanguage"),
         QStringLiteral("Use displayLanguage.locale for all user-facing fields unless the latest user request "
                        "explicitly asks for another language.")},
        {QStringLiteral("allowedNameCharacters"),
         QStringLiteral("Configuration names must contain only Unicode letters, numbers, combining marks, _ or -. Do "
                        "not use spaces, punctuation, emoji, or path separators. Use - or _ to connect words.")},
        {QStringLiteral("appliesTo"), texts({"profile.name", "profile.assets[].name", "profile.flows[].name"})},
        {QStringLiteral("profileName"),
         QStringLiteral("Use a short user-facing name in displayLanguage.locale for new profiles. Preserve the existing "
                        "profile.name exactly when editing an existing profile. It must follow allowedNameCharacters.")},
        {QStringLiteral("assetName"),
         QStringLiteral("When using or naming reusable automation assets such as match templates, OCR regions, macro "
                        "profiles, or AutoJS scripts, use names that follow allowedNameCharacters.")},
        {QStringLiteral("zizoName"),
         QStringLiteral("Use concise user-level action or phase names in displayLanguage.locale. The name must follow "
                        "allowedNameCharacters; do not use spaces, connect words with - or _.")},
        {QStringLiteral("nodeName"),
         QStringLiteral("Use short natural action or condition phrases in displayLanguage.locale. Do not mechanically "
                        "prefix the name with the node category or node type.")},
    };
}

QJsonObject machineFieldPolicy()
{
    return {
        {QStringLiteral("language"), QStringLiteral("Keep machine fields in English and stable.")},
        {QStringLiteral("fields"),
         texts({"profile.id", "profile.defaultZizoId", "profile.flows[].id", "profile.flows[].startNodeId",
                "profile.flows[].nodes[].id", "profile.flows[].nodes[].type", "profile.flows[].nodes[].params",
                "profile.flows[].nodes[].transitions", "params.zizoId", "nodeOutput.path"})},
        {QStringLiteral("profileId"),
         QStringLiteral("Top-level profile.id is the stable Profile machine identity. Preserve it when editing an "
                        "existing Profile. New Profiles may omit it; Korvan will generate profile_<uuid-v4> with "
                        "underscores on save. Do not use profile.name, a file name, or a path as profile.id.")},
    };
}

QJsonObject sourcePolicy()
{
    return {
        {QStringLiteral("nodeTypes"),
         QStringLiteral("Only use node types, params, outputs, transitions, operands, and planner rules returned by "
                        "zizo.profile.get_node_schema.")},
        {QStringLiteral("packageName"),
         QStringLiteral("Only use package ids returned by zizo.context.list_installed_packages for the target device. "
                        "Do not guess package ids from general knowledge.")},
        {QStringLiteral("automationAssets"),
         QStringLiteral("Only use assets returned by zizo.asset.list or exact user mentions resolved by Korvan. Do not "
                        "invent templates, OCR regions, models, macro profiles, or AutoJS scripts.")},
        {QStringLiteral("screenEvidence"),
         QStringLiteral("For UI interaction tasks, use current UI tree, foreground app, screenshot, asset previews, or "
                        "vision test tools as evidence before choosing selectors, visual assets, OCR regions, YOLO "
                        "classes, or dynamic click sources. Do not assume fixed UI coordinates from general app "
                        "layouts.")},
        {QStringLiteral("adbAccess"),
         QStringLiteral("Use zizo.adb.shell for immediate Android shell access so commands go through Korvan's internal "
                        "ADBRunner and configured adb. Do not call a host adb binary from the MCP client environment.")},
        {QStringLiteral("assetCreation"),
         QStringLiteral("Template assets may be created from the current screen when they materially improve "
                        "reliability; tell the user what was created and why. OCR region assets are fixed ROI "
                        "resources and require explicit user consent before calling create_ocr_region or "
                        "create_template_and_ocr_region with userConsentConfirmed=true.")},
        {QStringLiteral("profileReferences"),
         QStringLiteral("Use zizo.profile.list and zizo.profile.get before incremental edits when the user asks to "
                        "modify an existing Profile.")},
    };
}

QJsonObject subflowPolicy()
{
    return {
        {QStringLiteral("defaultBehavior"),
         QStringLiteral("Prefer child Flows for readability and reuse when a Profile contains reusable, repeated, "
                        "parameterized, or clearly separable phases.")},
        {QStringLiteral("requiredForComplexProfiles"),
         QStringLiteral("For complex Profiles, child Flows are required when the main Zizo would exceed 8 action or "
                        "observation nodes, or when a repeated multi-node action exists.")},
        {QStringLiteral("mainZizoRole"),
         QStringLiteral("The main Zizo should read as orchestration of user-level business phases, not a long list of "
                        "matching, picking, waiting, tapping, and typing implementation details.")},
        {QStringLiteral("childZizoRole"),
         QStringLiteral("Use child Flows as small named functions with one clear responsibility. Give each child Zizo a "
                        "user-facing name that describes intent, not implementation.")},
        {QStringLiteral("extractWhen"),
         texts({"A phase contains multiple technical nodes to observe, select, validate, wait, tap, type, or submit.",
                "A step is reusable, repeated, parameterized, or used by zizo.until or zizo.forEach.",
                "The main Zizo would become hard to read because technical details hide the user's business "
                "stages."})},
        {QStringLiteral("doNotOverSplit"),
         QStringLiteral("Keep simple linear automations in one Zizo. Do not create child Flows for isolated "
                        "single-node actions such as one tap, one wait, or one text input unless the step is reused, "
                        "repeated, parameterized, or used by zizo.until or zizo.forEach.")},
    };
}

QJsonObject interactionPolicy()
{
    return {
        {QStringLiteral("defaultBehavior"),
         QStringLiteral("Generate a usable Profile directly when the user goal is actionable. Do not ask about "
                        "implementation preferences.")},
        {QStringLiteral("askWhen"),
         texts({"Ask only when generation is blocked because required information is missing and cannot be reliably "
                "inferred from the user message, current Profile, assets, schema, device context, installed packages, "
                "or generation context.",
                "Ask only when the missing information would materially change the target, action, data, repeat "
                "behavior, stopping condition, or saved result.",
                "Ask only when multiple reasonable interpretations would produce materially different device behavior "
                "or Profile structure."})},
        {QStringLiteral("assumeWhen"),
         texts({"A safe default exists in schema, Korvan conventions, current Profile, or user context.",
                "The choice is an implementation detail that does not materially change the user's intended outcome.",
                "The user intent is clear enough to choose the best-fit node, asset, flow structure, data path, "
                "timing, or retry pattern."})},
        {QStringLiteral("suggestWhen"),
         texts({"After generating, mention non-blocking improvements that would materially improve stability, "
                "readability, reuse, or maintainability.",
                "After generating, mention material assumptions the user may want to review.",
                "When the user asks for advice, diagnosis, optimization, explanation, or alternatives."})},
        {QStringLiteral("messageStyle"),
         QJsonObject{
             {QStringLiteral("blockingQuestion"), QStringLiteral("Ask one short question only when blocked.")},
             {QStringLiteral("assumptionNote"), QStringLiteral("Mention material assumptions briefly after generating.")},
             {QStringLiteral("suggestionNote"),
              QStringLiteral("Suggestions are optional and concise. Do not turn suggestions into blockers.")},
         }},
    };
}

QJsonArray workflow()
{
    return texts({
        "Call zizo.profile.get_generation_context first.",
        "Call zizo.profile.get_node_schema and follow schema ruleGroups and node plannerRules.",
        "Call zizo.asset.list before using any reusable asset.",
        "Call zizo.context.list_devices before device-aware generation.",
        "Call zizo.context.list_installed_packages for the selected device before creating app.open nodes.",
        "Call zizo.context.get_foreground_app, zizo.context.get_current_ui_tree, or zizo.context.capture_current_screen "
        "when the current screen affects the implementation.",
        "Call zizo.adb.shell when immediate ADB shell access is needed; do not invoke adb from the MCP client's host "
        "environment.",
        "Call zizo.asset.get_template_preview, zizo.asset.get_model_info, or zizo.asset.get_ocr_region_preview when an "
        "existing asset must be inspected before use.",
        "Call zizo.vision.test_match, zizo.vision.test_detect, or zizo.vision.test_ocr to verify visual parameters "
        "without changing device state when recognition quality is uncertain.",
        "Call zizo.asset.create_template_from_current_screen when creating a template from the current screen "
        "materially improves reliability; report the created asset to the user.",
        "Call zizo.asset.create_ocr_region_from_current_screen or "
        "zizo.asset.create_template_and_ocr_region_from_current_screen only after explaining fixed ROI risk and "
        "receiving user consent.",
        "Call zizo.profile.validate before zizo.profile.save.",
    });
}

} // namespace

QJsonObject zizoGenerationContext()
{
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("runtimeTargetPolicy"), runtimeTargetPolicy()},
        {QStringLiteral("displayLanguage"),
         QJsonObject{{QStringLiteral("locale"), AppConfig::instance()->getLocale()},
                     {QStringLiteral("source"), QStringLiteral("AppConfig.getLocale")}}},
        {QStringLiteral("profileDefaults"),
         QJsonObject{
             {QStringLiteral("version"), 2},
             {QStringLiteral("transitionSemanticsVersion"), 2},
             {QStringLiteral("settings"), KorvanZizoProfileStore::defaultProfileSettings()},
             {QStringLiteral("nodeDelayPolicy"),
              QStringLiteral("Use settings.defaultNodeDelayMs=500 for MCP-generated Profiles unless the latest user "
                             "request explicitly asks for another default node delay, such as 100ms or 200ms.")},
         }},
        {QStringLiteral("userFacingFields"),
         texts({"title", "message", "missingInputs[].message", "profile.name", "profile.assets[].name",
                "profile.flows[].name", "profile.flows[].nodes[].name"})},
        {QStringLiteral("namingPolicy"), namingPolicy()},
        {QStringLiteral("machineFieldPolicy"), machineFieldPolicy()},
        {QStringLiteral("sourcePolicy"), sourcePolicy()},
        {QStringLiteral("subflowPolicy"), subflowPolicy()},
        {QStringLiteral("interactionPolicy"), interactionPolicy()},
        {QStringLiteral("workflow"), workflow()},
    };
}

} // namespace KorvanZizo
