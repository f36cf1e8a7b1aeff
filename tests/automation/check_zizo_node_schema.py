#!/usr/bin/env python3
"""Checks the node schema resource as written: member order, counts and the
per-type facts that the planner, the MCP tools and the validator rely on."""
import collections
import json
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def pairs_keeping_order(pairs):
    keys = [k for k, _ in pairs]
    check(len(keys) == len(set(keys)), "duplicate member among %s" % keys)
    return collections.OrderedDict(pairs)


with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f, object_pairs_hook=pairs_keeping_order)

check(list(schema) == ["schemaVersion", "profileVersion", "transitionSemanticsVersion", "ruleGroups", "profileShape",
                       "transitionKeys", "operand", "nodeTypes", "contracts", "zizoBoundaryValueTypes"],
      "top-level members: %s" % list(schema))
check(schema["schemaVersion"] == "2026-06-11", "schemaVersion")
check(schema["profileVersion"] == 2 and schema["transitionSemanticsVersion"] == 2, "versions")
check(schema["zizoBoundaryValueTypes"] == ["string", "number", "bool", "object", "array", "point", "rect"],
      "zizoBoundaryValueTypes")

groups = schema["ruleGroups"]
check([(g["id"], g["title"], len(g["rules"])) for g in groups] == [
    ("node_model", "Node Model", 8), ("profile_contract", "Profile Contract", 2), ("assets", "Assets", 4),
    ("current_screen", "Current Screen", 5), ("subflows", "Subflows", 18), ("zizo_endings", "Zizo Endings", 4),
    ("failure_retry", "Failure / Retry", 5), ("diagnostics", "Diagnostics", 5), ("timing", "Timing", 4)],
    "rule groups")
all_rules = [r for g in groups for r in g["rules"]]
for quoted in [
        "Profile image assets store id, name, and type only; image asset id is resolved by the app from "
        "Automation/match_templates/{id}.png at runtime.",
        "A Zizo ends successfully when a successful node has no success transition. For a noResult outcome, follow the "
        "noResult transition when present; otherwise fall back to the success transition, or end the Zizo successfully "
        "if neither transition is present. An unhandled failure ends the current Zizo unsuccessfully.",
        "Generated non-zizo.wait nodes should use profile.settings.defaultNodeDelayMs as default pacing when present, "
        "otherwise delayMs 500; zizo.wait nodes use delayMs 0."]:
    check(quoted in all_rules, "rule missing: " + quoted[:40])

check(schema["profileShape"] == {
    "required": ["version", "name", "defaultZizoId", "flows"],
    "zizo": {"required": ["id", "name", "startNodeId", "nodes"]},
    "node": {"required": ["id", "name", "type"], "optional": ["delayMs", "transitions", "ui"]},
    "asset": {"required": ["id", "name", "type"], "forbidden": ["path", "url"],
              "imageRuntime": "For image assets, id is the template file stem resolved from "
                              "Automation/match_templates/{id}.png."}}, "profileShape")
check(schema["transitionKeys"] == {"normal": ["success", "failure"], "branch": ["true", "false"], "zizo.stop": []},
      "transitionKeys")
operand = schema["operand"]
check(operand["literal"] == {"required": ["source", "value", "valueType"], "source": "literal"}, "literal operand")
check(operand["nodeOutput"] == {"required": ["source", "nodeId", "path", "valueType"], "source": "nodeOutput"},
      "nodeOutput operand")
check(operand["valueTypes"] == ["string", "number", "boolean", "bool", "null", "array", "object"], "operand types")
check(len(operand["rules"]) == 4, "operand rules")
check(schema["contracts"] == {"node": {"required": ["id", "name", "type", "params"],
                                       "optional": ["delayMs", "transitions", "ui"]}}, "contracts")

entries = schema["nodeTypes"]
types = [e["nodeType"] for e in entries]
check(len(types) == 77 and len(set(types)) == 77, "77 unique types, got %d" % len(set(types)))
categories = [e["category"] for e in entries]
expected_categories = [("Vision", 4), ("UI", 2), ("Files", 2), ("Pointer", 4), ("Input", 5), ("App", 2), ("Macro", 2),
                       ("AutoJS", 2), ("HTTP", 1), ("Storage", 2), ("Zizo", 10), ("Data", 20), ("ADB", 1),
                       ("Audio", 1), ("Device", 12), ("LLM", 2), ("Cursor", 1), ("Router", 4)]
runs = []
for c in categories:
    if runs and runs[-1][0] == c:
        runs[-1] = (c, runs[-1][1] + 1)
    else:
        runs.append((c, 1))
check(runs == expected_categories, "categories in order: %s" % runs)

VALUE_TYPES = {"string", "number", "bool", "object", "array", "point", "rect", "pointOrRect", "any"}
SELECTORS = VALUE_TYPES - {"string"} | {"text", "asset", "package", "zizo", "branchComparable", "nodeOutput", "artifact",
                                        "textSerializable"}
SOURCES = {"literal", "nodeOutput", "template"}
PERMISSIONS = {"foregroundService", "shizuku", "accessibility", "network", "mediaProjection", "storage"}
PARITY = {"success", "empty", "multiple", "invalidInput", "boundary", "unavailable", "externalFailure"}
FIRST_TWELVE = ["nodeType", "label", "category", "purpose", "profileNode", "requiredProfileFields", "inputs", "outputs",
                "outputDefinitions", "transitions", "plannerRules", "runtimeSupport"]
LATER = {"optionalProfileFields", "requiredOneOfProfileFields", "scopes", "pageSegModes", "resultLevels",
         "commonKeyboardKeyCodes", "phaseOptions", "methods", "bodyTypes", "operators"}

expected_transitions = {t: ["success", "failure"] for t in types}
expected_transitions.update({"zizo.stop": [], "zizo.return": [], "zizo.wait": ["success"],
                             "zizo.branch": ["true", "false"], "data.compare": ["true", "false"]})
for t in ["vision.match", "vision.detect", "vision.ocr", "ui.find", "ui.parse", "pointer.tap", "router.pause"]:
    expected_transitions[t] = ["success", "noResult", "failure"]

by_type = {}
for e in entries:
    t = e["nodeType"]
    by_type[t] = e
    check(list(e)[:12] == FIRST_TWELVE, t + ": first twelve members")
    check(set(list(e)[12:]) <= LATER, t + ": unexpected members %s" % list(e)[12:])
    node = e["profileNode"]
    check(list(node) == ["delayMs", "type", "params"], t + ": profileNode members")
    check(node["type"] == t, t + ": profileNode.type")
    check(node["delayMs"] == (0 if t == "zizo.wait" else 500), t + ": delayMs")
    check(e["outputs"] == [o["path"] for o in e["outputDefinitions"]], t + ": outputs follow outputDefinitions")
    check(e["transitions"] == expected_transitions[t], t + ": transitions %s" % e["transitions"])
    check(len(e["plannerRules"]) >= 1 and all(isinstance(r, str) and r for r in e["plannerRules"]), t + ": rules")
    check(isinstance(e["purpose"], str) and e["purpose"], t + ": purpose")
    for i in e["inputs"]:
        name = "%s input %s" % (t, i.get("name"))
        check(list(i)[:7] == ["name", "label", "paramPath", "valueType", "sourceSelector", "acceptedSources",
                              "required"], name + ": members")
        check(set(list(i)[7:]) <= {"description", "semantic"}, name + ": extra members")
        check(i["paramPath"].startswith("params."), name + ": paramPath")
        check(i["valueType"] in VALUE_TYPES, name + ": valueType")
        check(i["sourceSelector"] in SELECTORS, name + ": sourceSelector")
        check(i["acceptedSources"] and set(i["acceptedSources"]) <= SOURCES, name + ": acceptedSources")
        check(isinstance(i["required"], bool), name + ": required")
        if i["required"]:
            check(any(f == i["paramPath"] or f.startswith(i["paramPath"] + ".") or i["paramPath"].startswith(f + ".")
                      for f in e["requiredProfileFields"]),
                  name + ": required input missing from requiredProfileFields")
    for o in e["outputDefinitions"]:
        name = "%s output %s" % (t, o.get("path"))
        check(list(o)[:3] == ["path", "valueType", "semantic"], name + ": members")
        check(o["path"].startswith("data."), name + ": path")
        check(o["valueType"] in VALUE_TYPES - {"pointOrRect"}, name + ": valueType")
        check(o.get("coordinateSpace", "screenRatio") in {"screenRatio", "completeMapRatio"}, name + ": space")
    fields = e["requiredProfileFields"] + e.get("optionalProfileFields", []) + e.get("requiredOneOfProfileFields", [])
    check(len(fields) == len(set(fields)) and all(f.startswith("params.") for f in fields), t + ": field lists")
    check(len(e.get("requiredOneOfProfileFields", [None, None])) == 2, t + ": one-of pairs")
    support = e["runtimeSupport"]
    check(support["desktop"] == {"supported": True}, t + ": desktop")
    android = support["android"]
    check(isinstance(android["supported"], bool), t + ": android supported")
    check(set(android["permissions"]) <= PERMISSIONS, t + ": permissions")
    check(set(android.get("requiredParityCases", [])) <= PARITY, t + ": parity cases")
    check(android["supported"] or android.get("reason"), t + ": unsupported without reason")

unsupported = sorted(t for t in types if not by_type[t]["runtimeSupport"]["android"]["supported"])
check(unsupported == ["autojs.run", "autojs.stop", "device.screenshot", "korvanCursor.setPosition"],
      "android unsupported: %s" % unsupported)
check(sorted(t for t in types if "requiredOneOfProfileFields" in by_type[t]) ==
      ["audio.speak", "clipboard.set", "input.text", "pointer.longPress", "pointer.tap"], "one-of types")

# A few facts written out in full, including labels in both languages.
check(by_type["vision.match"]["label"] == "视觉匹配" and by_type["vision.detect"]["label"] == "Object Detect",
      "labels")
check(by_type["zizo.run"]["label"] == "调用流程" and by_type["router.pause"]["label"] == "暂停导航", "labels")
check(by_type["vision.match"]["profileNode"]["params"] == {
    "assetIds": [], "minScore": 0.82, "matchMode": "color", "roi": {"x": 0, "y": 0, "width": 1, "height": 1}},
    "vision.match defaults")
check(by_type["pointer.tap"]["requiredOneOfProfileFields"] == ["params.position", "params.positionFrom"],
      "pointer.tap one-of")
tap_from = [i for i in by_type["pointer.tap"]["inputs"] if i["name"] == "positionFrom"]
check(tap_from and tap_from[0]["valueType"] == "pointOrRect" and tap_from[0]["acceptedSources"] == ["nodeOutput"],
      "pointer.tap positionFrom")
check([(o["path"], o.get("coordinateSpace")) for o in by_type["router.pause"]["outputDefinitions"]][-1] ==
      ("data.navigationSafety.projectedMapPosition", "completeMapRatio"), "router.pause map position")
check(by_type["zizo.forEach"]["profileNode"]["params"]["array"] ==
      {"source": "nodeOutput", "nodeId": "", "path": "", "valueType": "array"}, "zizo.forEach array operand")
check(by_type["zizo.branch"]["operators"] == ["==", "!=", ">", ">=", "<", "<=", "contains"], "operators")
check(by_type["input.key"]["commonKeyboardKeyCodes"]["Enter"] == 16777220, "key codes")
check(by_type["storage.get"]["scopes"] == ["profile", "device", "global"], "scopes")

for f in failures:
    print("FAIL:", f)
print("%d node types, %d failures" % (len(types), len(failures)))
sys.exit(1 if failures else 0)
