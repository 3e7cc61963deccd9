<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="String12\Content">
        <source>Unpack</source>
        <translation>Unpack</translation>
    </message>
    <message id="String16\Content">
        <source>Pack</source>
        <translation>Pack</translation>
    </message>
    <message id="String20\Content">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="String36\Text">
        <source>Last destination folder</source>
        <translation>Last destination folder</translation>
    </message>
    <message id="strNoneYet">
        <source>None yet</source>
        <translation>None yet</translation>
    </message>
    <message id="strUnpackHere">
        <source>Unpack here</source>
        <translation>Unpack here</translation>
    </message>
    <message id="strPackHere">
        <source>Pack here</source>
        <translation>Pack here</translation>
    </message>
    <message id="strWorking">
        <source>Working…</source>
        <translation>Working…</translation>
    </message>
    <message id="strExtracted">
        <source>Extracted</source>
        <translation>Extracted</translation>
    </message>
    <message id="strConverting">
        <source>Packing</source>
        <translation>Packing</translation>
    </message>
    <message id="strErrorEncountered">
        <source>An error was encountered</source>
        <translation>An error was encountered</translation>
    </message>
    <message id="strCanceled">
        <source>The operation was canceled</source>
        <translation>The operation was canceled</translation>
    </message>
    <message id="strBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="strOpenFolder">
        <source>Open folder</source>
        <translation>Open folder</translation>
    </message>
    <message id="strSuccess">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="strHasFinished">
        <source>has finished.</source>
        <translation>has finished.</translation>
    </message>
    <message id="strLastArchive">
        <source>Last destination</source>
        <translation>Last destination</translation>
    </message>
    <message id="strTagline\Text">
        <source>Unpack and pack archives</source>
        <translation>Unpack and pack archives</translation>
    </message>
    <message id="strHelp\ToolTip">
        <source>Help and feedback</source>
        <translation>Help and feedback</translation>
    </message>
    <message id="strSupportText\Text">
        <source>Questions, problems or ideas? We would like to hear from you.</source>
        <translation>Questions, problems or ideas? We would like to hear from you.</translation>
    </message>
    <message id="strSupportWeb\Content">
        <source>Support site</source>
        <translation>Support site</translation>
    </message>
    <message id="strFeedback\Content">
        <source>Send feedback</source>
        <translation>Send feedback</translation>
    </message>
    <message id="strWelcomeTitle\Text">
        <source>What would you like to do?</source>
        <translation>What would you like to do?</translation>
    </message>
    <message id="strUnpackTitle\Text">
        <source>Unpack archives</source>
        <translation>Unpack archives</translation>
    </message>
    <message id="strUnpackHint\Text">
        <source>ZIP, RAR, 7z, TAR and GZip, protected ones too</source>
        <translation>ZIP, RAR, 7z, TAR and GZip, protected ones too</translation>
    </message>
    <message id="strPackTitle\Text">
        <source>Pack files</source>
        <translation>Pack files</translation>
    </message>
    <message id="strPackHint\Text">
        <source>Put chosen files into a new ZIP archive</source>
        <translation>Put chosen files into a new ZIP archive</translation>
    </message>
    <message id="strPackFolderTitle\Text">
        <source>Pack a folder</source>
        <translation>Pack a folder</translation>
    </message>
    <message id="strPackFolderHint\Text">
        <source>Turn a whole folder into one ZIP archive</source>
        <translation>Turn a whole folder into one ZIP archive</translation>
    </message>
    <message id="strShowResults\Content">
        <source>Show the last results</source>
        <translation>Show the last results</translation>
    </message>
    <message id="strPin\Content">
        <source>Pin the last destination</source>
        <translation>Pin the last destination</translation>
    </message>
    <message id="strPinned\Text">
        <source>Pinned. You find it among your applications.</source>
        <translation>Pinned. You find it among your applications.</translation>
    </message>
    <message id="strUnpin\Content">
        <source>Unpin the last destination</source>
        <translation>Unpin the last destination</translation>
    </message>
    <message id="strDestinationTitle\Text">
        <source>Where should the result go?</source>
        <translation>Where should the result go?</translation>
    </message>
    <message id="strChooseFolder\Text">
        <source>Choose a folder…</source>
        <translation>Choose a folder…</translation>
    </message>
    <message id="strChooseFolderHint\Text">
        <source>It is offered here again next time</source>
        <translation>It is offered here again next time</translation>
    </message>
    <message id="strBackButton\Content">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="strPasswordTitle\Text">
        <source>This archive is protected</source>
        <translation>This archive is protected</translation>
    </message>
    <message id="String39\Text">
        <source>Enter its password to unpack it.</source>
        <translation>Enter its password to unpack it.</translation>
    </message>
    <message id="strPasswordBox\PlaceholderText">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="strUnpackWithPassword\Content">
        <source>Unpack</source>
        <translation>Unpack</translation>
    </message>
    <message id="strResultsHeader\Text">
        <source>Written files</source>
        <translation>Written files</translation>
    </message>
    <message id="strShowInFolder\ToolTip">
        <source>Show in its folder</source>
        <translation>Show in its folder</translation>
    </message>
    <message id="strWelcomeTip\Text">
        <source>Tip: open archives with Zip Velmor from your file manager to unpack them straight away.</source>
        <translation>Tip: open archives with Zip Velmor from your file manager to unpack them straight away.</translation>
    </message>
</context>
</TS>
