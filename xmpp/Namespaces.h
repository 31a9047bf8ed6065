/*
 * Names the XML namespaces as plain C strings, so that one spelling serves everything that
 * includes them; FeaturesIn, for one, looks for kReceipts and kChatStates in a disco answer. They
 * are pointers, so compare their text: == between two const char* compares addresses.
 */
#pragma once

// The XMPP namespaces the session reads and writes.
namespace Ns {

inline constexpr const char* kClient = "jabber:client";
// The namespace of the condition elements inside a stanza's error, not of the stanzas themselves,
// which are in kClient.
inline constexpr const char* kStanzas = "urn:ietf:params:xml:ns:xmpp-stanzas";
inline constexpr const char* kRoster = "jabber:iq:roster";
inline constexpr const char* kDiscoInfo = "http://jabber.org/protocol/disco#info";
inline constexpr const char* kCaps = "http://jabber.org/protocol/caps";
inline constexpr const char* kDataForms = "jabber:x:data";
inline constexpr const char* kVersion = "jabber:iq:version";
inline constexpr const char* kPing = "urn:xmpp:ping";
inline constexpr const char* kTime = "urn:xmpp:time";
inline constexpr const char* kChatStates = "http://jabber.org/protocol/chatstates";
inline constexpr const char* kReceipts = "urn:xmpp:receipts";
inline constexpr const char* kCarbons = "urn:xmpp:carbons:2";
inline constexpr const char* kForward = "urn:xmpp:forward:0";
// Its stamps are written 2002-09-10T23:08:25Z; those of kLegacyDelay have no dashes,
// 20020910T23:08:25.
inline constexpr const char* kDelay = "urn:xmpp:delay";
inline constexpr const char* kLegacyDelay = "jabber:x:delay";
inline constexpr const char* kDirectInvitation = "jabber:x:conference";
inline constexpr const char* kMucUser = "http://jabber.org/protocol/muc#user";
inline constexpr const char* kMam = "urn:xmpp:mam:2";
inline constexpr const char* kRsm = "http://jabber.org/protocol/rsm";
inline constexpr const char* kStanzaId = "urn:xmpp:sid:0";

}  // namespace Ns
