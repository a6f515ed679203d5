// Starting `atshost cab` for a test: the first line of its output is the address with the token; the process is
// watched until it exits. Environment: ATSHOST, PLUGINS (the folder of the built plug-ins), OUT (a scratch folder);
// for atshost.exe under Wine also ATSHOST_LAUNCHER=wine and PLUGIN_SUFFIX=.dll.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

export const pluginPath = (name) => path.join(env('PLUGINS'), `${name}${process.env.PLUGIN_SUFFIX ?? '.so'}`);

// The command line that runs atshost with `args`: the program itself, or through its launcher (Wine).
const launch = (args) => {
  const launcher = process.env.ATSHOST_LAUNCHER;
  return launcher ? [launcher, [env('ATSHOST'), ...args]] : [env('ATSHOST'), args];
};

// A fresh folder of OUT for one test.
export function scratch(name) {
  const dir = path.join(env('OUT'), name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Starts the cab with `args` after `cab` in `dir`; resolves once it printed its address.
export function startCab(args, dir) {
  const child = spawn(...launch(['cab', ...args]), { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, out, err })));
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address within 20 s: ${err}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const first = out.split(/\r?\n/);
      if (first.length < 2) return;
      clearTimeout(timer);
      const url = first[0];
      const m = url.match(/^http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)$/);
      if (!m) reject(new Error(`not an address: ${url}`));
      const ended = () => endedWithin(child, exited);
      resolve({ child, url, port: Number(m[1]), token: m[2], exited, ended, stdout: () => out });
    });
    exited.then((r) => { clearTimeout(timer); reject(new Error(`the cab exited early (${r.code}): ${err}`)); });
  });
}

// A cab in a fresh folder `name` of OUT, of the plug-in `plugin` over the drive file `drive`, locking its session to
// the script `scriptName` there: the folder, the script's path and the started cab.
export async function startLockedCab(name, plugin, drive, scriptName) {
  const dir = scratch(name);
  const script = path.join(dir, scriptName);
  const cab = await startCab([pluginPath(plugin), drive, '--lock', script], dir);
  return { dir, script, cab };
}

// How the cab exited, waited for at most `ms`: a cab that does not end (a plug-in that never lets the train reach the
// end of the line, a stop that is not obeyed) is killed, and the test fails instead of hanging until CTest's timeout.
function endedWithin(child, exited, ms = 30000) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the cab did not end within ${ms / 1000} s`));
    }, ms);
  });
  return Promise.race([exited, late]).finally(() => clearTimeout(timer));
}

// `atshost run PLUGIN SCRIPT`: its exit code and output.
export function replay(plugin, script) {
  try {
    return { code: 0, out: execFileSync(...launch(['run', pluginPath(plugin), script]), { encoding: 'utf8' }) };
  } catch (e) {
    return { code: e.status, out: `${e.stdout}${e.stderr}` };
  }
}

// True while a process with this id exists.
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
