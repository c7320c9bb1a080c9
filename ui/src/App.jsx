import { useEffect, useState } from "react";
import logo from "./assets/icon.png";

const ipc = window.__QUARN_IPC__;

export default function App() {
  const [version, setVersion] = useState("");
  const [error, setError] = useState("");

  useEffect(() => {
    ipc.invoke("get_launcher_version", {}).then(setVersion, (e) => setError(String(e)));
  }, []);

  return (
    <main className="screen">
      <header className="title-bar drag-region" data-quarn-drag-region="true">
        Quarn Launcher
      </header>
      <img className="logo" src={logo} alt="Quarn Launcher" />
      <p id="version">{version}</p>
      {error && <p id="error">{error}</p>}
    </main>
  );
}
