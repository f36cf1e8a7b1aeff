<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="th_TH">
<context>
    <name>ApiErrorMessages</name>
    <message>
        <source>System time is incorrect. Please correct your clock and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This version is temporarily unavailable. Please download and install the latest version and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed, please try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DesktopUpdateManager</name>
    <message>
        <source>The update information could not be verified.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready to download and install.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the update. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Follow the update window to restart Korvan.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing update…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restarting Korvan to finish the update…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update did not complete. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KVAlert</name>
    <message>
        <source>Alert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Latest Version</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KVApiKeyField</name>
    <message>
        <source>Hide API key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show API key</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KVRequest</name>
    <message>
        <source>Network error, please check your connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Korvan Veviv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartupDataAccessController</name>
    <message>
        <source>Waiting for access to the data folder…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder path is not a folder. Check the configured path, then retry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Korvan cannot access the data folder. Allow access in System Settings, then retry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder is unavailable. Check its location, then retry.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartupDataAccessWindow</name>
    <message>
        <source>Korvan Veviv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing the data folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartupUpdateController</name>
    <message>
        <source>Checking for updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not check for updates. Please check your connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update information could not be verified.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This update cannot be installed automatically. Please download the latest version.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartupUpdateWindow</name>
    <message>
        <source>Korvan Veviv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download the Latest Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue Without Updating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Unable to Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application failed to initialize. (Error: INIT-001)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please contact support and provide the error code above.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
