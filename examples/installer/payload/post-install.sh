#!/bin/sh
# Runs once the files are in place (the installer's Setup command), in the installation folder.
chmod +x bin/hello
{
  echo "Hello Tools installed in $(pwd)"
  echo "parameters: $*"
  echo "installer: $sfxname"
} > install.log
