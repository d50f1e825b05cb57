#!/usr/bin/env bash
# The certificate that serves the site over HTTPS on the local network, made once with
# openssl and kept in DIR (key.pem, readable by its owner only, and cert.pem).
#   web/lan_cert.sh DIR ADDRESS      ADDRESS: the IPv4 address (or host name) phones open
# Made again when the certificate names another address, when it ends within 30 days, or
# when the key has become readable by others; kept otherwise. Prints what it did.
#
# The certificate is its own authority (a phone can be told to trust it, which lets the
# browser keep the site's offline copy) and may vouch for ADDRESS only. It lasts 397 days
# and carries the server-auth use and the address in subjectAltName, as phones ask of a
# certificate they are told to trust.
set -euo pipefail

if [ $# -ne 2 ] || [ -z "$1" ] || [ -z "$2" ]; then
  echo "usage: web/lan_cert.sh DIR ADDRESS" >&2
  exit 2
fi
dir=$1 address=$2
key="$dir/key.pem" cert="$dir/cert.pem"
days=397
renew_s=$((30 * 24 * 3600))

if [[ $address =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  name="IP:$address" permitted="IP:$address/255.255.255.255" check=(-checkip "$address")
elif [[ $address =~ ^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$ ]]; then
  name="DNS:$address" permitted="DNS:$address" check=(-checkhost "$address")
else
  echo "web/lan_cert.sh: '$address' is neither an IPv4 address nor a host name" >&2
  exit 2
fi

# Why the kept certificate cannot serve ADDRESS (empty when it can).
stale() {
  [ -f "$key" ] && [ -f "$cert" ] || { echo "none made yet"; return; }
  local mode
  mode=$(stat -c %a "$key")
  [ "$mode" = 600 ] || { echo "the key was readable by others (mode $mode)"; return; }
  openssl x509 -in "$cert" -noout "${check[@]}" 2>/dev/null | grep -q " does match certificate" ||
    { echo "it named another address"; return; }
  openssl x509 -in "$cert" -noout -checkend "$renew_s" > /dev/null 2>&1 ||
    { echo "it ends within 30 days"; return; }
  [ "$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null)" = "$(openssl pkey -in "$key" -pubout 2>/dev/null)" ] ||
    { echo "the key was not its own"; return; }
}

why=$(stale)
if [ -z "$why" ]; then
  echo "certificate: kept $cert for $address ($(openssl x509 -in "$cert" -noout -enddate))"
  exit 0
fi

umask 077
mkdir -p "$dir"
chmod 700 "$dir"
# Written beside the old pair and moved over it, so a failed run leaves the old one whole.
tmp=$(mktemp -d "$dir/.new.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days "$days" \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -subj "/O=fakecall on this computer/CN=$address" \
  -addext "subjectAltName=$name" \
  -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
  -addext "keyUsage=critical,digitalSignature,keyCertSign" \
  -addext "extendedKeyUsage=serverAuth" \
  -addext "nameConstraints=critical,permitted;$permitted" > "$tmp/openssl.log" 2>&1 ||
  { cat "$tmp/openssl.log" >&2; echo "web/lan_cert.sh: openssl could not make the certificate in $dir" >&2; exit 1; }
chmod 600 "$tmp/key.pem"
chmod 644 "$tmp/cert.pem"
mv -f "$tmp/key.pem" "$key"
mv -f "$tmp/cert.pem" "$cert"
echo "certificate: made $cert for $address, valid $days days ($why)"
