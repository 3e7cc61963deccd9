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
</context>
</TS>
