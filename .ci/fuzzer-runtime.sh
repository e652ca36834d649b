#!/usr/bin/env bash
# Succeeds when clang's libFuzzer runtime is installed, in the layout of older
# LLVM releases (lib/linux/libclang_rt.fuzzer-x86_64.a) or of newer ones
# (lib/x86_64-pc-linux-gnu/libclang_rt.fuzzer.a).
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/x86_64-pc-linux-gnu/libclang_rt.fuzzer.a" >/dev/null
