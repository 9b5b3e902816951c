#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target: make_corpus.sh OUT
# gives OUT/<target>/<seed>. The seeds are the shapes each reader is meant to
# take, plus near misses, so that the fuzzer starts past the first checks.
set -euo pipefail
# Lengths below count bytes.
export LC_ALL=C
out=${1:?usage: make_corpus.sh OUT}

seed() { # seed TARGET NAME TEXT: the text as written, no newline added
  mkdir -p "$out/$1"
  printf '%s' "$3" >"$out/$1/$2"
}

# --- strict JSON: every kind of value, nesting, escapes and the refusals
t=fuzz_strict_json
seed $t object '{"a":1,"b":[true,false,null],"c":{"d":"e"}}'
seed $t numbers '[0,-0,1,-1,4294967295,4294967296,9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,1.5,1e3,-2E-2,5.0]'
seed $t strings '["","\"\\\/\b\f\n\r\t","\u00e9\ud83d\ude00","caf\u00e9 ✓"]'
seed $t duplicate '{"a":1,"b":{"a":2},"a":3}'
seed $t deep "$(printf '[%.0s' {1..128})$(printf ']%.0s' {1..128})"
seed $t too-deep "$(printf '{"k":%.0s' {1..129})1$(printf '}%.0s' {1..129})"
seed $t trailing '{} {}'
seed $t space $' \t\r\n{ "a" : [ 1 , 2 ] }\n'
seed $t scalar '"just a string"'
seed $t bad-utf8 $'["\xff\xfe"]'

# --- agent configuration
t=fuzz_agent_config
key='AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8='
seed $t full '{"organization_name":"Acme","member_name":"Ann","capture_template":"every_5_min","public_key":"'$key'","idle_minutes":5,"track_app_usage":true,"minimum":{"mode":"day","minutes":480,"workDays":31},"member_privacy_notice_version":"2026-01"}'
seed $t minimal '{"organization_name":"","member_name":"","capture_template":"time_only","public_key":"'$key'","idle_minutes":0}'
seed $t minimum-array '{"organization_name":"A","member_name":"B","capture_template":"random_15_min","public_key":"'$key'","idle_minutes":10,"minimum":["week",2400,127],"newest_accepted_privacy_notice_version":"3"}'
seed $t minimum-unit '{"organization_name":"A","member_name":"B","capture_template":"x","public_key":"'$key'","idle_minutes":1,"minimum":{"mode":{"week":null},"minutes":1,"work_days":1},"accepted_privacy_notice_version":null}'
seed $t both-day-keys '{"organization_name":"A","member_name":"B","capture_template":"x","public_key":"'$key'","idle_minutes":1,"minimum":{"mode":"day","minutes":1,"workDays":1,"work_days":1}}'
seed $t short-key '{"organization_name":"A","member_name":"B","capture_template":"x","public_key":"AAEC","idle_minutes":1,"track_app_usage":null}'
seed $t unpadded-key '{"organization_name":"A","member_name":"B","capture_template":"x","public_key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","idle_minutes":1}'

# --- server answers and the discard records
t=fuzz_answer_records
seed $t error-object '{"error":{"code":"entry_overlaps","message":"The entry overlaps another."}}'
seed $t error-array '[["revoked","gone"]]'
seed $t totals-object '{"day_seconds":3600,"week_seconds":7200,"month_seconds":36000,"as_of":"2026-12-14T09:00:00.25+01:00"}'
seed $t totals-array '[null,0,1,"2026-02-28t23:59:59z"]'
seed $t totals-bad-date '{"week_seconds":1,"month_seconds":2,"as_of":"2026-02-30T00:00:00Z"}'
seed $t discard-result '{"seconds_removed":300}'
seed $t discard-result-array '[-1]'
seed $t original-entry '{"ended_at":1765702800000,"is_running":false,"synced_revision":3}'
seed $t discard-body '{"id":"0b7e6a4c-5d1f-4e2a-9c3b-8f6d2e1a4b5c","entry":{"id":"1c8f7b5d-6e20-4f3b-8d4c-9a7e3f2b5c6d","started_at":"2026-12-14T08:00:00Z","note":"design","revision":2},"interval_start":"2026-12-14T08:50:00Z","captured_at":"2026-12-14T08:55:12.5Z","continuation":{"id":"2d9a8c6e-7f31-4a4c-9e5d-ab8f4a3c6d7e","ended_at":"2026-12-14T09:00:00Z","is_running":true,"note":null,"revision":1}}'
seed $t discard-body-plain '{"id":"0b7e6a4c-5d1f-4e2a-9c3b-8f6d2e1a4b5c","entry":{"id":"1c8f7b5d-6e20-4f3b-8d4c-9a7e3f2b5c6d","started_at":"2026-12-14T08:00:00Z","note":null,"revision":1},"interval_start":"2026-12-14T08:50:00Z","captured_at":"2026-12-14T08:55:00Z","continuation":null}'
seed $t time-offset '0000-01-01T00:00:00+23:59'
seed $t time-fraction '9999-12-31T23:59:59.9999999-23:59'

# --- hand-over body: u32 count, then u32 length + bytes per argument and
# for the working folder, big-endian
u32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }
text() { printf '%s%s' "$(u32 ${#1})" "${1//\\/\\\\}"; }
body() { # body ARG... CWD: the arguments and the working folder
  local s
  s=$(u32 $(($# - 1)))
  for a in "$@"; do s+=$(text "$a"); done
  printf '%b' "$s"
}
t=fuzz_hand_over
mkdir -p "$out/$t"
body /usr/bin/vostrel-halyx /home/ann >"$out/$t/no-arguments"
body /usr/bin/vostrel-halyx 'quenmarlo://enroll?code=abc' '/home/ann/a\b' >"$out/$t/link"
body /usr/bin/vostrel-halyx --quit / >"$out/$t/quit"
body '' >"$out/$t/empty"
printf '%b' "$(u32 1)$(u32 2)\\xc3\\x28$(u32 0)" >"$out/$t/bad-utf8"
printf '%b' "$(u32 4294967295)$(u32 0)" >"$out/$t/forged-count"
printf '%b' "$(u32 0)$(u32 0)x" >"$out/$t/trailing"

# --- server addresses
t=fuzz_server_address
seed $t plain 'https://agent.example.com'
seed $t port-path 'HTTPS://Agent.Example.COM:8443/api/?x=1#top'
seed $t default-port 'https://example.com:443/'
seed $t http 'http://example.com'
seed $t user 'https://ann@example.com'
seed $t empty-user 'https://@example.com'
seed $t ipv6 'https://[::1]:9443'
seed $t ipv6-zone 'https://[fe80::1%25eth0]:8443'
seed $t ipv4 'https://127.0.0.1'
seed $t idn 'https://bücher.example'
seed $t escaped-host 'https://a%25b.example'
seed $t no-host 'https:///path'
seed $t not-url 'example.com'

# --- bridge command messages
t=fuzz_command_message
seed $t plain '{"id":1,"cmd":"agent_status","args":{}}'
seed $t no-args '{"id":2,"cmd":"start_timer"}'
seed $t null-args '{"id":3,"cmd":"stop_timer","args":null}'
seed $t listen '{"id":4,"cmd":"plugin:event|listen","args":{"event":"status-changed","target":{"kind":"Any"},"handler":2147483647}}'
seed $t listen-range '{"id":5,"cmd":"plugin:event|listen","args":{"event":"x","handler":-2147483649}}'
seed $t unlisten '{"id":6,"cmd":"plugin:event|unlisten","args":{"event":"status-changed","eventId":4294967295}}'
seed $t empty-cmd '{"id":7,"cmd":"","args":{}}'
seed $t array-args '{"id":8,"cmd":"x","args":[1]}'
seed $t duplicate-cmd '{"id":9,"cmd":"a","cmd":"b"}'

# --- URLs: every scheme kind, host form and part, and the rules' edge cases
t=fuzz_url
seed $t https 'https://user:pw@Agent.Example.COM:8443/a/./b/../c?q=1&r=%zz#frag'
seed $t default-port 'HTTP://example.com:80/'
seed $t backslashes $'https:\\\\\\\\example.com\\\\a\\\\b'
seed $t no-slashes 'https:example.com'
seed $t dots 'https://example.com/a/%2e%2E/b/.%2e/c/./%2e'
seed $t ipv4-forms 'http://0x7f.1/'
seed $t ipv4-octal 'http://0300.0250.0.01/'
seed $t ipv4-dword 'http://4294967295/'
seed $t ipv4-overflow 'http://4294967296/'
seed $t ipv6 'https://[0:0:0:0:0:ffff:7f00:1]:9443/'
seed $t ipv6-ipv4 'https://[::ffff:127.0.0.1]/'
seed $t ipv6-compress 'https://[1:0:0:2:0:0:0:3]/'
seed $t idn 'https://Bücher.example/straße?ü#ö'
seed $t punycode 'https://xn--bcher-kva.example/'
seed $t bad-punycode 'https://xn--a.example/'
seed $t escaped-host 'https://%62%C3%BCcher.example/'
seed $t file 'file://localhost/etc/hosts'
seed $t file-no-host 'file:/tmp/x'
seed $t deep-link 'quenmarlo://enroll?server=https%3A%2F%2Fagent.example.com&token=abc+def'
seed $t opaque 'mailto:ann@example.com?subject=a b'
seed $t opaque-slashes 'x:/.//a'
seed $t opaque-host 'x://H%41st:99/p'
seed $t controls $' \t https://ex\tam\nple.com/\x01a\x7f \x00'
seed $t empty-port 'https://example.com:/'
seed $t big-port 'https://example.com:65536/'
seed $t at-signs 'https://a@b@example.com/'
seed $t query-chars "https://e.com/?'\"<>\`{}"
seed $t not-utf8 $'https://e.com/\xc3\x28'
seed $t long-label "https://$(printf 'a%.0s' {1..300}).example/"
seed $t long-unicode "https://$(printf 'ü%.0s' {1..200}).example/"

# --- server addresses, as the URL parser reads them
t=fuzz_url_server_address
mkdir -p "$out/$t"
cp "$out/fuzz_server_address"/* "$out/$t/"
seed $t nbsp $'\xc2\xa0https://agent.example.com\xe2\x80\x83'
seed $t trailing-dot 'https://agent.example.com./'
seed $t ipv4-hex 'https://0x7f000001:8443'
seed $t wss 'wss://agent.example.com'
seed $t escaped-dot 'https://agent%2eexample.com'

# --- invitation links, both forms
t=fuzz_invitation_link
token=AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE
seed $t join "https://agent.example.com/join/$token"
seed $t join-slashes "https://Agent.Example.com:8443/join/$token//"
seed $t join-http "http://agent.example.com/join/$token"
seed $t join-short "https://agent.example.com/join/${token:1}"
seed $t join-user "https://ann@agent.example.com/join/$token"
seed $t join-query "https://agent.example.com/join/$token?x#y"
seed $t deep "quenmarlo://enroll?server=https%3A%2F%2Fagent.example.com&token=$token"
seed $t deep-port "quenmarlo://enroll?token=$token&server=https://agent.example.com:8443/"
seed $t deep-http "quenmarlo://enroll?server=http://agent.example.com&token=$token"
seed $t deep-case "quenmarlo://Enroll?server=https://a.example&token=$token"
seed $t deep-plus "quenmarlo://enroll?server=+https://a.example+&token=$token"
seed $t deep-escaped "quenmarlo://enroll?server=https://a%2525b.example&token=$token"
seed $t white $'\xe2\x80\x83'"https://a.example/join/$token"$'\n'

# --- enrollment answers: the preview and the grant
t=fuzz_enrollment_bodies
fp=0123456789abcdef0123456789abcdef
seed $t preview '{"organization_name":"Acme","member_name":"Ann","public_key":"'$key'","key_fingerprint":"'$fp'","privacy_notice_version":"2026-01"}'
seed $t preview-notices '{"organization_name":"A","member_name":"B","public_key":"'$key'","key_fingerprint":"x","privacy_notice_version":"1","current_privacy_notice_version":"2","newest_privacy_notice_version":null,"accepted_privacy_notice_versions":["1","2026-01","3"],"extra":[1]}'
seed $t preview-empty-list '{"organization_name":"A","member_name":"B","public_key":"","key_fingerprint":"","privacy_notice_version":"","accepted_privacy_notice_versions":[]}'
seed $t grant '{"device_id":"0B7E6A4C-5D1F-4E2A-9C3B-8F6D2E1A4B5C","device_token":"vhdev01_secret","public_key":"'$key'"}'
seed $t grant-array '["{0b7e6a4c-5d1f-4e2a-9c3b-8f6d2e1a4b5c}","t","'$key'"]'
seed $t grant-urn '{"device_id":"urn:uuid:0b7e6a4c-5d1f-4e2a-9c3b-8f6d2e1a4b5c","device_token":"\u0000","public_key":"x"}'
seed $t grant-plain-id '["0b7e6a4c5d1f4e2a9c3b8f6d2e1a4b5c",1,""]'

# --- release manifests and download addresses
t=fuzz_manifest
sig='untrusted comment: x\nRUQ=\ntrusted comment: version:1.4.2\nAA==\n'
seed $t manifest '{"version":"1.4.2","url":"https://agent.example.com/downloads/vostrel-halyx-1.4.2.deb","signature":"'"$sig"'","size":123456}'
seed $t manifest-port '{"version":"1.4.2","url":"https://agent.example.com:8443/downloads/x","signature":"","size":0,"notes":null}'
seed $t manifest-big '{"version":"","url":"","signature":"","size":18446744073709551615}'
seed $t manifest-dots '{"version":"1","url":"https://agent.example.com/downloads/%2e%2e/x","signature":"","size":1}'
seed $t address 'https://[::1]:9443/downloads/a.deb'
seed $t address-case 'HTTPS://XN--BCHER-KVA.example/downloads/a'
seed $t address-user 'https://x@agent.example.com/downloads/a'
seed $t address-query 'https://agent.example.com/downloads/a?b'

# --- desk pages
t=fuzz_desk_path
uuid=0b7e6a4c-5d1f-4e2a-9c3b-8f6d2e1a4b5c
seed $t team '/v1/team'
seed $t audit-verify '/v1/audit/verify?from=2026-12-01&to=2026-12-14'
seed $t thumbnail "/v1/screenshots/$uuid/thumbnail"
seed $t image-upper "/v1/screenshots/${uuid^^}/image"
seed $t image-braced "/v1/screenshots/{$uuid}/image"
seed $t image-urn "/v1/screenshots/urn:uuid:$uuid/image"
seed $t day "/v1/members/$uuid/day?date=2026-12-14"
seed $t query-quote "/v1/team?q=O'Brien"
seed $t query-high $'/v1/team?q=\xc3\xa9'
seed $t dots '/v1/team/../audit'
seed $t escaped '/v1/%74eam'
seed $t backslash '/v1\team'
seed $t double-slash '//evil.example/v1/team'
seed $t sessions '/v1/sessions/current?'

# --- routine files: the agent's own export, the other wordings a file may
# use, a file that replaces a stored routine, and refusals
t=fuzz_routine_file
head='"format":"vostrel-routine","version":1'
rid=7d3e9c10-5555-4abc-8def-000000000001
bid=0b7e6a4c-5d1f-4e2a-9c3b-8f6d2e1a4b5c
seed $t export '{
  "format": "vostrel-routine",
  "version": 1,
  "routines": [
    {
      "id": "'$rid'",
      "name": "Week",
      "days": ["mon", "tue", "wed", "thu", "fri"],
      "blocks": [
        {"name": "Focus", "category": "work", "placement": "fixed", "start": "08:00", "end": "10:00", "pomodoro": {"focusMinutes": 25, "breakMinutes": 5}, "x-halyx": {"id": "'$bid'", "part": "first", "shortened": false}},
        {"name": "Lunch", "category": "meal", "placement": "flexible", "minutes": 45},
        {"name": "Late", "category": "work", "placement": "fixed", "start": "23:00", "end": "24:00"}
      ]
    }
  ],
  "exportedBy": "elsewhere"
}
'
seed $t wordings '{'"$head"',"routines":[{"id":"r1","name":" \u00a0Rest days\u2003","days":["sat","sun"],"dayStart":"07:30","theme":{"z":1.5},"blocks":[{"name":"Walk","category":"rest","placement":"soft","start":"09:00","minutes":60},{"name":"Pomodoros","category":"work","placement":"flexible","pomodoro":{"focusMinutes":50,"breakMinutes":10,"longBreakMinutes":30,"longBreakEvery":2,"count":4}},{"name":"Tea","category":"personal","placement":"flexible","pomodoro":{"focusMinutes":200,"breakMinutes":0,"count":1}}]}]}'
seed $t two-routines '{'"$head"',"routines":[{"id":"{7D3E9C10-5555-4ABC-8DEF-000000000001}","name":"A","days":["mon"],"blocks":[]},{"id":"r2","name":"B","days":["tue"],"blocks":[{"name":"x","category":"work","placement":"flexible","minutes":1440}]}]}'
seed $t same-id '{'"$head"',"routines":[{"id":"r1","name":"A","days":["mon"],"blocks":[]},{"id":"'$rid'","name":"B","days":["tue"],"blocks":[]}]}'
seed $t problems '{'"$head"',"routines":[{"id":"","name":"","days":["mon","mon","xyz",3],"blocks":[{"name":"a","category":"play","placement":"fixed"},{"name":"b","category":"work","placement":"fixed","start":"10:00","end":"09:00"},{"name":"c","category":"work","placement":"flexible","minutes":0},7]},{"id":"r1","name":"B","days":["mon"],"dayStart":"25:00","blocks":{}}]}'
seed $t overlap '{'"$head"',"routines":[{"id":"r3","name":"O","days":["fri"],"blocks":[{"name":"a","category":"work","placement":"fixed","start":"09:00","end":"11:00"},{"name":"b","category":"work","placement":"fixed","start":"10:00","end":"12:00"},{"name":"c","category":"work","placement":"flexible","start":"23:30","minutes":60}]}]}'
seed $t version-2 '{"format":"vostrel-routine","version":2.0,"routines":[]}'
seed $t not-routine '{"format":"vostrel-routines","version":1}'
seed $t bom $'\xef\xbb\xbf{"format":"vostrel-routine","version":1,"routines":[]}'
seed $t empty '{'"$head"',"routines":[]}'

# --- package signatures: real minisign files, made with the key pair in
# minisign/ (no password), for both forms; each input is the signature file,
# NUL, the package (see minisign.cpp for the trusted comment)
t=fuzz_minisign
mkdir -p "$out/$t"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
signed() { # signed NAME PACKAGE [MINISIGN OPTION]...: a seed of a package signed by minisign
  local name=$1 package=$2
  shift 2
  printf '%s' "$package" >"$work/package"
  local hash
  hash=$(b2sum "$work/package" | cut -d' ' -f1)
  minisign -S -q -s "$here/minisign/fuzz.key" -m "$work/package" -x "$work/package.minisig" \
    -t "version:1.4.2 blake2b:$hash" "$@" </dev/null
  { cat "$work/package.minisig"; printf '\0'; cat "$work/package"; } >"$out/$t/$name"
  cp "$work/package.minisig" "$work/$name.minisig"
}
signed prehashed $'\x7fELF package bytes\n'
signed legacy 'package bytes' -l
signed empty ''
signed binary "$(printf '\x01\x02\x03\xfe\xff')"
# The same signature with a second package after another NUL: one byte differs.
{ cat "$out/$t/legacy"; printf '\0package bytez'; } >"$out/$t/legacy-other"
sed 's/version:1.4.2/version:1.4.3/' "$out/$t/prehashed" >"$out/$t/changed-comment"
sed '1s/^untrusted/trusted/' "$out/$t/prehashed" >"$out/$t/bad-first-line"
{ sed 's/$/\r/' "$work/legacy.minisig"; printf '\0package bytes'; } >"$out/$t/crlf"
cp "$here/minisign/fuzz.pub" "$out/$t/public-key"
# The signature file and the key file as servers publish them: Base64 of the whole file.
{ base64 -w0 "$work/legacy.minisig"; printf '\0package bytes'; } >"$out/$t/base64-signature"
base64 -w0 "$here/minisign/fuzz.pub" >"$out/$t/base64-public-key"
