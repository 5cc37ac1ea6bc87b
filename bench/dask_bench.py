"""Documents per second: wp4conv.dask.convert_many on a LocalCluster of 4 worker processes
beside wp4conv -r -j 4 on the same tree, both with a manifest, as a ratio (bench/dask_bench.sh).

    dask_bench.py WP4CONV WP4GEN SCRATCH [--docs N] [--to FORMAT] [--runs N]

The tree: N documents of 2-8 KB (the generator's full mix, 400 distinct ones, each written
under several names) in folders of 500. Each run converts it whole into a fresh folder; the
runs alternate between the two, and the medians are compared. The cluster is started once,
before the runs, as a user's cluster is running before the work is given to it.
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path


def make_tree(gen: str, root: Path, docs: int) -> None:
    distinct = []
    for seed in range(1, 401):
        size = 2048 + (seed * 1543) % 6144
        distinct.append(subprocess.run([gen, "--size", str(size), "--seed", str(seed), "-o", "-"],
                                       check=True, capture_output=True).stdout)
    for i in range(docs):
        folder = root / f"box{i // 500:03}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"DOC{i:06}.WP").write_bytes(distinct[i % len(distinct)])


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("wp4conv")
    parser.add_argument("wp4gen")
    parser.add_argument("scratch")
    parser.add_argument("--docs", type=int, default=20000)
    parser.add_argument("--to", default="docx")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    import distributed
    from wp4conv.dask import convert_many

    scratch = Path(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    tree = scratch / "tree"
    make_tree(args.wp4gen, tree, args.docs)
    times = {"wp4conv -r -j 4": [], "LocalCluster(4 workers)": []}
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        for run in range(args.runs):
            for what in times:
                out, manifest = scratch / "out", scratch / "manifest.jsonl"
                shutil.rmtree(out, ignore_errors=True)
                manifest.unlink(missing_ok=True)
                start = time.perf_counter()
                if what.startswith("wp4conv"):
                    subprocess.run([args.wp4conv, "-q", "-r", "-j", "4", "-t", args.to, "-d",
                                    str(out), "--manifest", str(manifest), str(tree)],
                                   check=False)
                else:
                    convert_many(str(tree), args.to, str(out), manifest=str(manifest),
                                 client=client)
                times[what].append(time.perf_counter() - start)
                assert len(manifest.read_text().splitlines()) == args.docs, what
    rates = {what: args.docs / statistics.median(t) for what, t in times.items()}
    print(f"{args.docs} documents of 2-8 KB to {args.to}, medians of {args.runs}:")
    for what, rate in rates.items():
        print(f"  {what:26} {rate:10,.0f} documents/s")
    ratio = rates["LocalCluster(4 workers)"] / rates["wp4conv -r -j 4"]
    print(f"  LocalCluster / wp4conv -j 4: {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
