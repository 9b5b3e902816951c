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
