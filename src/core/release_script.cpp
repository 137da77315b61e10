// The helper script of the installer hand-off, in the Windows PowerShell
// language. It runs after the application has started it and exited:
// it must not trust anything that could have changed since, so it checks the
// installer's length and digest once more right before running it, and it
// always brings the application back, updated or not.
#include "core/release.hpp"

namespace mapstead {

// Holds the helper's text, whose try block reads the job file as UTF-8 JSON, takes a mutex named
// by installKey without waiting (an abandoned one counts as taken), and waits up to ten minutes
// for the parent process, counting it gone when its start ticks differ from a nonzero
// parentStarted. It then rechecks the installer's size and lower-case SHA-256, runs it silently,
// and requires exit code 0 and a matching version in BUILD_INFORMATION.json. A failure, unwrapped
// from method-call wrappers, goes to the result log and a message box; the finally block restarts
// the application only after the parent exited, and releases the mutex.
const std::string_view HELPER_SCRIPT = R"ps1(param(
    [Parameter(Mandatory = $true)]
    [string]$JobFile
)

$ErrorActionPreference = 'Stop'

$job = $null
$mutex = $null
$mutexTaken = $false
$parentExited = $false
$utf8 = New-Object System.Text.UTF8Encoding($false)

try {
    $job = [System.IO.File]::ReadAllText($JobFile, $utf8) | ConvertFrom-Json

    $mutex = New-Object System.Threading.Mutex($false, ('Local\GMTMapsteadUpdate-' + $job.installKey))
    try {
        $mutexTaken = $mutex.WaitOne(0)
    } catch [System.Threading.AbandonedMutexException] {
        $mutexTaken = $true
    }
    if (-not $mutexTaken) {
        throw 'Another GMT Mapstead update is already running.'
    }

    $parent = Get-Process -Id ([int]$job.parentPid) -ErrorAction SilentlyContinue
    if ($null -ne $parent -and [long]$job.parentStarted -ne 0) {
        try {
            $started = $parent.StartTime.ToUniversalTime().Ticks
        } catch {
            $started = -1
        }
        if ($started -ne [long]$job.parentStarted) {
            $parent = $null
        }
    }
    if ($null -ne $parent) {
        if (-not $parent.WaitForExit(600000)) {
            throw 'GMT Mapstead did not close. The update was cancelled.'
        }
    }
    $parentExited = $true
    Start-Sleep -Milliseconds 500

    $installer = Get-Item -LiteralPath $job.installer
    if ($installer.Length -ne [long]$job.size) {
        throw 'The installer size changed. Please download the update again.'
    }
    $digest = (Get-FileHash -LiteralPath $job.installer -Algorithm SHA256).Hash.ToLowerInvariant()
    if ($digest -cne $job.sha256) {
        throw 'The installer checksum changed. Please download the update again.'
    }

    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $job.installer
    $start.Arguments = '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /NOCLOSEAPPLICATIONS /NORESTARTAPPLICATIONS /RESTARTEXITCODE=3010 /DIR="' + $job.installDir + '" /LOG="' + $job.installLog + '"'
    $start.UseShellExecute = $false
    $setup = [System.Diagnostics.Process]::Start($start)
    $setup.WaitForExit()
    if ($setup.ExitCode -ne 0) {
        throw ('The installer returned code ' + $setup.ExitCode + '. See ' + $job.installLog)
    }

    $buildFile = Join-Path -Path $job.installDir -ChildPath 'BUILD_INFORMATION.json'
    $build = [System.IO.File]::ReadAllText($buildFile, $utf8) | ConvertFrom-Json
    if ($build.version -cne $job.version) {
        throw 'The installed version could not be confirmed. See the update log.'
    }

    $stamp = [DateTime]::UtcNow.ToString('o', [System.Globalization.CultureInfo]::InvariantCulture)
    [System.IO.File]::WriteAllText($job.resultLog, ('Updated to ' + $job.version + ' at ' + $stamp), $utf8)
}
catch {
    $failure = $_.Exception
    while ($failure -is [System.Management.Automation.MethodInvocationException] -and $null -ne $failure.InnerException) {
        $failure = $failure.InnerException
    }
    $message = 'GMT Mapstead could not finish updating. ' + $failure.Message
    if ($null -ne $job) {
        try {
            [System.IO.File]::WriteAllText($job.resultLog, $message, $utf8)
        } catch {
        }
    }
    try {
        Add-Type -AssemblyName System.Windows.Forms
        [void][System.Windows.Forms.MessageBox]::Show($message, 'GMT Mapstead update', [System.Windows.Forms.MessageBoxButtons]::OK)
    } catch {
    }
}
finally {
    try {
        if ($parentExited -and $null -ne $job -and (Test-Path -LiteralPath $job.application -PathType Leaf)) {
            Start-Process -FilePath $job.application -WorkingDirectory $job.installDir
        }
    } catch {
    }
    if ($null -ne $mutex) {
        if ($mutexTaken) {
            $mutex.ReleaseMutex()
        }
        $mutex.Dispose()
    }
}
)ps1";

}  // namespace mapstead
