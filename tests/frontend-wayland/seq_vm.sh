#!/usr/bin/env bash
# Runs a test program against a real ALSA sequencer: in a qemu (TCG) VM that
# boots Debian's kernel with a busybox initramfs, loads the sequencer modules
# (snd-seq-dummy gives "Midi Through" 14:0) and runs the program.
#
#   seq_vm.sh CACHE_DIR PROGRAM [ARGS...]
#
# The kernel package is downloaded once into CACHE_DIR. Exit status: the
# program's, or 77 (skipped) when qemu, busybox or the kernel package is missing.
set -uo pipefail

skip() { echo "seq_vm: $*: skipped" >&2; exit 77; }

cache=$1 program=$2
shift 2
for tool in qemu-system-x86_64 busybox dpkg-deb apt-get gzip ldd; do
    command -v "$tool" >/dev/null 2>&1 || skip "no $tool"
done
[ -x "$program" ] || { echo "seq_vm: no program $program" >&2; exit 1; }

# The kernel that linux-image-amd64 depends on, else the newest 6.1 image apt offers.
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-6\.1/ {print $2; exit}')
[ -n "$package" ] || package=$(apt-cache pkgnames linux-image-6.1 2>/dev/null |
    grep -E '^linux-image-6\.1\.0-[0-9]+-amd64$' | sort -V | tail -n 1)
[ -n "$package" ] || skip "apt offers no linux-image-6.1 package"
version=${package#linux-image-}

mkdir -p "$cache"
kernel=$cache/$version
# Tests that boot the VM run side by side: one of them downloads, the others wait.
exec 9>"$cache/.lock"
flock 9 || skip "could not lock $cache"
if [ ! -d "$kernel/boot" ]; then
    (cd "$cache" && apt-get download -q -o APT::Sandbox::User=root "$package" >/dev/null 2>&1) ||
        skip "could not download $package"
    rm -rf "$kernel.part" && dpkg-deb -x "$cache/${package}"_*.deb "$kernel.part" && mv "$kernel.part" "$kernel" ||
        skip "could not unpack $package"
    rm -f "$cache/${package}"_*.deb
fi
exec 9>&-
sound=$kernel/lib/modules/$version/kernel/sound

work=$(mktemp -d "${TMPDIR:-/tmp}/morvalent-seqvm.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,proc,sys,dev,mods,tmp,usr/share}
cp "$(command -v busybox)" "$root/bin/" || exit 1
for link in sh mount insmod poweroff; do ln -sf busybox "$root/bin/$link"; done
cp "$program" "$root/bin/test-program" || exit 1
for library in $(ldd "$program" | grep -oE '/[^ ]+\.so[^ ]*'); do
    mkdir -p "$root${library%/*}" && cp -L "$library" "$root$library"
done
# The sequencer's configuration, without the sound server's drop-ins: there is none in the VM.
cp -r /usr/share/alsa "$root/usr/share/" && rm -f "$root"/usr/share/alsa/alsa.conf.d/*pipewire*
modules=(soundcore core/snd core/snd-timer core/snd-seq-device core/seq/snd-seq core/seq/snd-seq-dummy)
for module in "${modules[@]}"; do
    cp "$sound/$module.ko" "$root/mods/" 2>/dev/null || skip "no $module.ko in $package"
done

arguments=""
for argument in "$@"; do arguments+=" '${argument//\'/}'"; done
{
    echo '#!/bin/sh'
    echo 'mount -t proc p /proc; mount -t sysfs s /sys; mount -t devtmpfs d /dev'
    echo 'for m in soundcore snd snd-timer snd-seq-device snd-seq snd-seq-dummy; do insmod /mods/$m.ko; done'
    echo 'echo MORVALENT_VM_STARTED'
    echo "MORVALENT_SEQUENCER_VM=1 /bin/test-program$arguments; echo MORVALENT_VM_EXIT=\$?"
    echo 'poweroff -f'
} >"$root/init"
chmod +x "$root/init"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz" || exit 1

# An emulated guest on a loaded host can lock up while it boots (seen: the kernel's crypto
# self-tests stuck on one CPU for good). The self-tests are not this test's business; a boot
# that still reports a soft lockup before the program started is made again, three at most.
boot() {
    timeout 600 qemu-system-x86_64 -accel tcg -m 1024 -smp 2 -nographic -no-reboot -nic none \
        -kernel "$kernel"/boot/vmlinuz-* -initrd "$work/initrd.gz" \
        -append "console=ttyS0 quiet panic=-1 cryptomgr.notests" </dev/null >"$work/console.log" 2>&1 &
    local vm=$!
    while kill -0 "$vm" 2>/dev/null; do
        if grep -q "soft lockup" "$work/console.log" && ! grep -q MORVALENT_VM_STARTED "$work/console.log"; then
            kill "$vm" 2>/dev/null
            wait "$vm"
            return 1
        fi
        sleep 1
    done
    wait "$vm"
    return 0
}
for attempt in 1 2 3; do
    boot && break
    echo "seq_vm: boot $attempt locked up before the program started" >&2
done
tr -d '\r' <"$work/console.log" | grep -v -E '^\[ *[0-9]+\.[0-9]+\]' >&2
status=$(tr -d '\r' <"$work/console.log" | sed -n 's/.*MORVALENT_VM_EXIT=\([0-9]*\).*/\1/p' | tail -n 1)
[ -n "$status" ] || { echo "seq_vm: the program's exit status never came back from the VM" >&2; exit 1; }
exit "$status"
